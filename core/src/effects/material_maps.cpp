#include "effects/material_maps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/rounding.hpp"
#include "effects/height_field.hpp"
#include "effects/normal_map.hpp"

namespace morvane {

namespace {

struct HeightSettings {
  std::uint32_t blur = 0;
  double contrast = 1.0;
  double bias = 0.0;
  bool invert = false;
};

HeightSettings read_height_settings(const Json& material) {
  HeightSettings s;
  s.blur = static_cast<std::uint32_t>(number_option(material, "height_blur", 0.0, 0.0, 8.0));
  s.contrast = number_option(material, "height_contrast", 1.0, 0.25, 4.0);
  s.bias = number_option(material, "height_bias", 0.0, -0.5, 0.5);
  s.invert = bool_option(material, "height_invert", false);
  return s;
}

// The processed height field, in `h`: blurred, contrast around the middle, bias, optional
// inversion.
void process_heights(const Rgba8Image& image, const Json& material, HeightValues& h) {
  const HeightSettings s = read_height_settings(material);
  collect_height_values(image, height_source_option(material), h);
  box_blur_in_place(h, image.width, image.height, s.blur);
  for (double& v : h) {
    v = clamp_double(((v - 0.5) * s.contrast + 0.5) + s.bias, 0.0, 1.0);
    if (s.invert) v = 1.0 - v;
  }
}

// (1 - chroma) x 0.1 for every difference max(R, G, B) - min(R, G, B): the same doubles as the
// formula.
struct ChromaTable {
  std::array<double, 256> term{};
  ChromaTable() {
    for (int d = 0; d < 256; ++d) term[d] = (1.0 - d / 255.0) * 0.1;
  }
};

const ChromaTable& chroma_table() {
  static const ChromaTable table;
  return table;
}

inline int chroma_difference(const std::uint8_t* p) {
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

// The four output rows of one image row.
struct MapRows {
  std::uint8_t* height;
  std::uint8_t* roughness;
  std::uint8_t* ao;
  std::uint8_t* orm;
};

inline void store_pixel(const MapRows& out, std::size_t x, std::uint32_t hb, std::uint32_t rb,
                        std::uint32_t ob) {
  const std::uint32_t opaque = 0xFF000000u;
  const std::uint32_t words[4] = {hb * 0x010101u | opaque, rb * 0x010101u | opaque,
                                  ob * 0x010101u | opaque, ob | (rb << 8) | opaque};
  std::memcpy(out.height + x * 4, &words[0], 4);
  std::memcpy(out.roughness + x * 4, &words[1], 4);
  std::memcpy(out.ao + x * 4, &words[2], 4);
  std::memcpy(out.orm + x * 4, &words[3], 4);
}

// One pixel from its height, its four neighbours' heights and the source's chroma term.
inline void derive_pixel(double hc, double hl, double hr, double hu, double hd, double chroma_term,
                         const MapRows& out, std::size_t x) {
  const std::uint8_t hb = to_u8_inline(clamp_double(hc, 0.0, 1.0) * 255.0);
  const double excess = (((hl + hr) + hu) + hd) * 0.25 - hc;
  const double o = clamp_double(1.0 - 4.0 * std::max(0.0, excess), 0.18, 1.0);
  const std::uint8_t ob = to_u8_inline(o * 255.0);
  const double d =
      (((std::fabs(hl - hc) + std::fabs(hr - hc)) + std::fabs(hu - hc)) + std::fabs(hd - hc)) *
      0.25;
  const double r = clamp_double(chroma_term + (d * 2.0 + 0.54), 0.18, 1.0);
  const std::uint8_t rb = to_u8_inline(r * 255.0);
  store_pixel(out, x, hb, rb, ob);
}

#if defined(__SSE2__)
// Two neighbouring pixels with the operations of derive_pixel, in the same order.
inline void derive_pair(const double* row, const double* up, const double* down,
                        __m128d chroma_term, const MapRows& out, std::size_t x) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d quarter = _mm_set1_pd(0.25);
  const __m128d floor = _mm_set1_pd(0.18);
  const __m128d full = _mm_set1_pd(255.0);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128d hc = _mm_loadu_pd(row + x);
  const __m128d hl = _mm_loadu_pd(row + x - 1);
  const __m128d hr = _mm_loadu_pd(row + x + 1);
  const __m128d hu = _mm_loadu_pd(up + x);
  const __m128d hd = _mm_loadu_pd(down + x);

  const __m128i hb = round_bytes_sse2(_mm_mul_pd(_mm_min_pd(_mm_max_pd(hc, zero), one), full));

  const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(hl, hr), hu), hd);
  const __m128d excess = _mm_sub_pd(_mm_mul_pd(sum, quarter), hc);
  const __m128d o = _mm_sub_pd(one, _mm_mul_pd(_mm_set1_pd(4.0), _mm_max_pd(excess, zero)));
  const __m128i ob = round_bytes_sse2(_mm_mul_pd(_mm_min_pd(_mm_max_pd(o, floor), one), full));

  auto distance = [&](__m128d n) { return _mm_and_pd(_mm_sub_pd(n, hc), magnitude); };
  const __m128d spread =
      _mm_add_pd(_mm_add_pd(_mm_add_pd(distance(hl), distance(hr)), distance(hu)), distance(hd));
  const __m128d d = _mm_mul_pd(spread, quarter);
  const __m128d r =
      _mm_add_pd(chroma_term, _mm_add_pd(_mm_mul_pd(d, _mm_set1_pd(2.0)), _mm_set1_pd(0.54)));
  const __m128i rb = round_bytes_sse2(_mm_mul_pd(_mm_min_pd(_mm_max_pd(r, floor), one), full));

  store_pixel(out, x, static_cast<std::uint32_t>(_mm_cvtsi128_si32(hb)),
              static_cast<std::uint32_t>(_mm_cvtsi128_si32(rb)),
              static_cast<std::uint32_t>(_mm_cvtsi128_si32(ob)));
  store_pixel(out, x + 1, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(hb, 4))),
              static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(rb, 4))),
              static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(ob, 4))));
}
#endif

// Height, roughness, occlusion and the packed occlusion-roughness-metallic map, in one pass;
// neighbours are clamped at the borders.
void derive_height_maps(const Rgba8Image& source, const HeightValues& h, Rgba8Image& height,
                        Rgba8Image& roughness, Rgba8Image& ao, Rgba8Image& orm) {
  const std::size_t w = source.width;
  const std::size_t rows = source.height;
  const ChromaTable& chroma = chroma_table();
  for (std::size_t y = 0; y < rows; ++y) {
    const double* row = h.data() + y * w;
    const double* up = h.data() + (y > 0 ? y - 1 : 0) * w;
    const double* down = h.data() + (y + 1 < rows ? y + 1 : y) * w;
    const auto yy = static_cast<std::uint32_t>(y);
    const std::uint8_t* src = source.row(yy);
    const MapRows out{height.row(yy), roughness.row(yy), ao.row(yy), orm.row(yy)};
    const std::size_t last = w - 1;
    auto border = [&](std::size_t x) {
      derive_pixel(row[x], row[x > 0 ? x - 1 : 0], row[x < last ? x + 1 : x], up[x], down[x],
                   chroma.term[chroma_difference(src + x * 4)], out, x);
    };
    border(0);
    std::size_t x = 1;
#if defined(__SSE2__)
    for (; x + 2 <= last; x += 2) {
      const __m128d term = _mm_set_pd(chroma.term[chroma_difference(src + x * 4 + 4)],
                                      chroma.term[chroma_difference(src + x * 4)]);
      derive_pair(row, up, down, term, out, x);
    }
#endif
    for (; x < last; ++x) {
      derive_pixel(row[x], row[x - 1], row[x + 1], up[x], down[x],
                   chroma.term[chroma_difference(src + x * 4)], out, x);
    }
    if (last > 0) border(last);
  }
}

Rgba8Image constant_image(std::uint32_t w, std::uint32_t h, const std::uint8_t (&px)[4]) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  std::uint32_t value;
  std::memcpy(&value, px, 4);
  std::uint8_t* p = img.pixels.data();
  const std::size_t n = img.pixel_count();
  for (std::size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &value, 4);
  return img;
}

}  // namespace

std::vector<MaterialMap> generate_material_maps(const Rgba8Image& image, const Json& normal_options,
                                                const Json& material_options) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  std::vector<MaterialMap> maps;
  maps.reserve(7);

  Rgba8Image albedo = Rgba8Image::uninitialized(w, h);
  std::copy(image.pixels.begin(), image.pixels.end(), albedo.pixels.begin());
  // One height-field buffer serves the normal map and then the material's own field.
  HeightValues heights;
  Rgba8Image normal = make_normal_map_reusing(image, normal_options, heights);

  Rgba8Image height = Rgba8Image::uninitialized(w, h);
  Rgba8Image roughness = Rgba8Image::uninitialized(w, h);
  Rgba8Image ao = Rgba8Image::uninitialized(w, h);
  Rgba8Image orm = Rgba8Image::uninitialized(w, h);
  process_heights(image, material_options, heights);
  derive_height_maps(image, heights, height, roughness, ao, orm);
  heights = HeightValues();
  const std::uint8_t metallic_pixel[4] = {0, 0, 0, 255};

  maps.push_back({"albedo", std::move(albedo)});
  maps.push_back({"normal", std::move(normal)});
  maps.push_back({"height", std::move(height)});
  maps.push_back({"roughness", std::move(roughness)});
  maps.push_back({"ao", std::move(ao)});
  maps.push_back({"metallic", constant_image(w, h, metallic_pixel)});
  maps.push_back({"orm", std::move(orm)});
  return maps;
}

}  // namespace morvane
