#include "effects/texture_rip.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> rip_texture(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("texture-rip");
}

}  // namespace morvane
