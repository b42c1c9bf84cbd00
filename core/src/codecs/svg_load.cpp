#include "codecs/svg_load.hpp"

#include "codecs/svg_render_client.hpp"
#include "codecs/svg_sanitize.hpp"

namespace morvane {

Result<Rgba8Image> load_svg(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    return fail("Compressed SVG is not supported");
  }
  auto clean = sanitize_svg(data);
  if (!clean) return clean.failure();
  return render_svg_confined(*clean, default_svg_renderer());
}

}  // namespace morvane
