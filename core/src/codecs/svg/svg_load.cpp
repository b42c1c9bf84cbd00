#include "codecs/svg/svg_load.hpp"

#include "codecs/svg/svg_render_client.hpp"

namespace morvane {

Result<Rgba8Image> load_svg(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    return fail("Compressed SVG is not supported");
  }
  return render_svg_confined(data, default_svg_renderer());
}

}  // namespace morvane
