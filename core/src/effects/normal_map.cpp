#include "effects/normal_map.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/rounding.hpp"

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
  out[0] = to_u8_inline(clamp01(nx / len * 0.5 + 0.5) * 255.0);
  out[1] = to_u8_inline(clamp01(ny / len * 0.5 + 0.5) * 255.0);
  const double b = (1.0 / len) * 0.5 + 0.5;
  out[2] = to_u8_inline((b < 1.0 ? b : 1.0) * 255.0);
  out[3] = alpha;
}

#if defined(__SSE2__)
// Two neighbouring pixels with the operations of encode_normal, in the same order.
inline void encode_normal_pair(__m128d dx, __m128d dy, __m128d kx, __m128d ky,
                               const std::uint8_t* src, std::uint8_t* out) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d full = _mm_set1_pd(255.0);
  const __m128d nx = _mm_mul_pd(kx, dx);
  const __m128d ny = _mm_mul_pd(ky, dy);
  const __m128d len =
      _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), one));
  auto unit = [&](__m128d n) {
    const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_div_pd(n, len), half), half);
    return _mm_mul_pd(_mm_min_pd(_mm_max_pd(v, zero), one), full);
  };
  const __m128i r = round_bytes_sse2(unit(nx));
  const __m128i g = round_bytes_sse2(unit(ny));
  const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_div_pd(one, len), half), half);
  const __m128i bl = round_bytes_sse2(_mm_mul_pd(_mm_min_pd(b, one), full));
  // Pack R, G, B and the source alpha of each pixel into one 32-bit word.
  const __m128i rgb = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_slli_epi32(bl, 16));
  const std::uint32_t p0 =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(rgb)) | (std::uint32_t{src[3]} << 24);
  const std::uint32_t p1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(rgb, 4))) |
                           (std::uint32_t{src[7]} << 24);
  std::memcpy(out, &p0, 4);
  std::memcpy(out + 4, &p1, 4);
}
#endif

}  // namespace

Result<Rgba8Image> run_normal_map(const Rgba8Image& source, const Json& options) {
  HeightValues scratch;
  return make_normal_map_reusing(source, options, scratch);
}

Rgba8Image make_normal_map_reusing(const Rgba8Image& source, const Json& options,
                                   HeightValues& blurred) {
  const NormalSettings s = read_settings(options);
  collect_height_values(source, s.source, blurred);
  box_blur_in_place(blurred, source.width, source.height, s.blur_radius);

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
    std::size_t x = 1;
#if defined(__SSE2__)
    const __m128d vkx = _mm_set1_pd(kx);
    const __m128d vky = _mm_set1_pd(ky);
    for (; x + 2 <= last; x += 2) {
      const __m128d dx = _mm_sub_pd(_mm_loadu_pd(row + x + 1), _mm_loadu_pd(row + x - 1));
      const __m128d dy = _mm_sub_pd(_mm_loadu_pd(down + x), _mm_loadu_pd(up + x));
      encode_normal_pair(dx, dy, vkx, vky, src + x * 4, dst + x * 4);
    }
#endif
    for (; x < last; ++x) {
      encode_normal(row[x + 1] - row[x - 1], down[x] - up[x], kx, ky, src[x * 4 + 3], dst + x * 4);
    }
    if (last > 0) border(last);
  }
  return out;
}

}  // namespace morvane
