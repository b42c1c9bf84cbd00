#include "effects/normal_map.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/height_field.hpp"
#include "lib/rounding.hpp"

namespace morvane {

namespace {

struct NormalSettings {
  HeightSource source = HeightSource::Luminance;
  std::uint32_t blur_radius = 1;
  double intensity = 5.0;
  bool wrap = false;
  bool invert_x = false;
  bool invert_y = false;
};

NormalSettings read_settings(const Json& options) {
  NormalSettings s;
  s.source = height_source_option(options);
  // "blur" replaces "blur_radius" only when it holds a finite number.
  const Json* blur = option_value(options, "blur");
  const bool use_blur = blur != nullptr && blur->is_number() && std::isfinite(blur->get<double>());
  const double radius = use_blur ? number_value(blur, 1.0, 0.0, 16.0)
                                 : number_option(options, "blur_radius", 1.0, 0.0, 16.0);
  s.blur_radius = static_cast<std::uint32_t>(radius);
  s.intensity = number_option(options, "intensity", 5.0, 0.01, 100.0);
  s.wrap = text_option(options, "edge_mode", "clamp") == "wrap";
  s.invert_x = bool_option(options, "invert_x", false);
  s.invert_y = bool_option(options, "invert_y", false);
  return s;
}

inline double clamp01(double v) {
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// One output pixel from the differences across it.
inline void encode_normal(double dx, double dy, double kx, double ky, std::uint8_t alpha,
                          std::uint8_t* out) {
  const double nx = kx * dx;
  const double ny = ky * dy;
  const double len = std::sqrt((nx * nx + ny * ny) + 1.0);
  out[0] = to_u8(clamp01(nx / len * 0.5 + 0.5) * 255.0);
  out[1] = to_u8(clamp01(ny / len * 0.5 + 0.5) * 255.0);
  const double b = (1.0 / len) * 0.5 + 0.5;
  out[2] = to_u8((b < 1.0 ? b : 1.0) * 255.0);
  out[3] = alpha;
}

}  // namespace

Result<Rgba8Image> make_normal_map(const Rgba8Image& source, const Json& options) {
  const NormalSettings s = read_settings(options);
  HeightField field = collect_height_field(source, s.source);
  const HeightValues blurred =
      box_blur_field(field.values, field.width, field.height, s.blur_radius);
  field.values = HeightValues();

  const std::size_t w = source.width;
  const std::size_t h = source.height;
  // nx = -I dx and ny = -I dy, negated again when inverted; negation is exact, so the sign can
  // be folded into the factor.
  const double kx = s.invert_x ? s.intensity : -s.intensity;
  const double ky = s.invert_y ? s.intensity : -s.intensity;

  Rgba8Image out = Rgba8Image::uninitialized(source.width, source.height);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t above = y > 0 ? y - 1 : (s.wrap ? h - 1 : 0);
    const std::size_t below = y + 1 < h ? y + 1 : (s.wrap ? 0 : y);
    const double* row = blurred.data() + y * w;
    const double* up = blurred.data() + above * w;
    const double* down = blurred.data() + below * w;
    const std::uint8_t* src = source.row(static_cast<std::uint32_t>(y));
    std::uint8_t* dst = out.row(static_cast<std::uint32_t>(y));

    const std::size_t last = w - 1;
    // The first and last columns take their missing neighbour from the other side when
    // wrapping, else from themselves.
    auto border = [&](std::size_t x) {
      const std::size_t left = x > 0 ? x - 1 : (s.wrap ? last : 0);
      const std::size_t right = x < last ? x + 1 : (s.wrap ? 0 : x);
      encode_normal(row[right] - row[left], down[x] - up[x], kx, ky, src[x * 4 + 3], dst + x * 4);
    };
    border(0);
    for (std::size_t x = 1; x < last; ++x) {
      encode_normal(row[x + 1] - row[x - 1], down[x] - up[x], kx, ky, src[x * 4 + 3], dst + x * 4);
    }
    if (last > 0) border(last);
  }
  return out;
}

}  // namespace morvane
