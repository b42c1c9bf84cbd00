#include "palette/quantize.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> quantize_image(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("quantize");
}

}  // namespace morvane
