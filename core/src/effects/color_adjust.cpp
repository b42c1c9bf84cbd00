#include "effects/color_adjust.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> adjust_color(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("color-adjust");
}

}  // namespace morvane
