#include "effects/material_maps.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Json> run_material_maps(const Json&, const std::filesystem::path&, const Rgba8Image&,
                               const RequestOptions&) {
  return tool_not_available("material-maps");
}

}  // namespace morvane
