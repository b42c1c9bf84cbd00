#include "lib/mesh_optimize.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Json> run_mesh_optimize(const Json&, const std::filesystem::path&, const RequestOptions&,
                               const std::optional<std::filesystem::path>&) {
  return tool_not_available("mesh-optimize");
}

}  // namespace morvane
