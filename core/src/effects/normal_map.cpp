#include "effects/normal_map.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> make_normal_map(const Rgba8Image&, const Json&) {
  return tool_not_available("normal-map");
}

}  // namespace morvane
