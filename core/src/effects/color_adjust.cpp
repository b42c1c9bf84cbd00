#include "effects/color_adjust.hpp"

#include <emmintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rounding.hpp"

namespace morvane {
namespace {

struct ColorSettings {
  double brightness = 0.0;
  double contrast = 1.0;
  double saturation = 1.0;
  double shadows = 0.0;
  double highlights = 0.0;
  double curve = 0.0;
  double temperature = 0.0;
  double tint_amount = 0.0;
  std::array<double, 4> tint{1.0, 1.0, 1.0, 1.0};
};

inline double clamp01(double x) {
  return x > 1.0 ? 1.0 : (x < 0.0 ? 0.0 : x);
}

// The tint is refused, never clamped: only an array of four finite numbers in 0 ... 1 passes.
Status read_tint(const RequestOptions& options, std::array<double, 4>& tint) {
  const Json* value = option_value(options, "tint_color");
  if (value == nullptr) return {};
  if (!value->is_array()) return fail("tint_color must have four RGBA numbers");
  if (value->size() != 4) return fail("Invalid tint_color");
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& element = (*value)[i];
    if (!element.is_number()) return fail("Invalid tint_color");
    const double v = element.get<double>();
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return fail("Invalid tint_color");
    tint[i] = v;
  }
  return {};
}

Result<ColorSettings> read_settings(const RequestOptions& options) {
  ColorSettings s;
  s.brightness = number_option(options, "brightness", 0.0, -0.5, 0.5);
  s.contrast = number_option(options, "contrast", 1.0, 0.5, 1.75);
  s.saturation = number_option(options, "saturation", 1.0, 0.0, 2.0);
  s.shadows = number_option(options, "shadows", 0.0, -0.5, 0.5);
  s.highlights = number_option(options, "highlights", 0.0, -0.5, 0.5);
  s.curve = number_option(options, "curve", 0.0, -1.0, 1.0);
  s.temperature = number_option(options, "temperature", 0.0, -0.5, 0.5);
  s.tint_amount = number_option(options, "tint_amount", 0.0, 0.0, 0.5);
  if (Status tint = read_tint(options, s.tint); !tint) return tint.failure();
  return s;
}

// Two doubles handled as one value, so that the colour pass can run on two pixels at once with
// exactly the operations, in exactly the order, that it uses on one.
struct Lanes {
  __m128d v;
  explicit Lanes(double d) : v(_mm_set1_pd(d)) {}
  Lanes(__m128d x) : v(x) {}
};
inline Lanes operator+(Lanes a, Lanes b) {
  return _mm_add_pd(a.v, b.v);
}
inline Lanes operator-(Lanes a, Lanes b) {
  return _mm_sub_pd(a.v, b.v);
}
inline Lanes operator*(Lanes a, Lanes b) {
  return _mm_mul_pd(a.v, b.v);
}
// Equal to the scalar clamp for every value the pass can produce (never NaN).
inline Lanes clamp01(Lanes x) {
  return _mm_min_pd(_mm_max_pd(x.v, _mm_setzero_pd()), _mm_set1_pd(1.0));
}

// The per-pixel colour pass. Brightness and contrast act on each channel alone, so their results
// for the 256 byte values are computed once; the rest runs per pixel in the fixed step order.
class ColorPass {
 public:
  explicit ColorPass(const ColorSettings& s) : s_(s) {
    for (int v = 0; v < 256; ++v) {
      const double x = static_cast<double>(v) / 255.0;
      contrasted_[v] = (x + s.brightness - 0.5) * s.contrast + 0.5;
    }
    curve_mode_ = std::fabs(s.curve) > 0.000001 ? (s.curve > 0.0 ? 1 : -1) : 0;
    abs_curve_ = std::fabs(s.curve);
    warm_ = 0.18 * s.temperature;
    for (int c = 0; c < 3; ++c) double_tint_[c] = 2.0 * s.tint[c];
  }

  // Runs the pass over count pixels.
  void run(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    if (curve_mode_ > 0) return run_with<1>(in, out, count);
    if (curve_mode_ < 0) return run_with<-1>(in, out, count);
    run_with<0>(in, out, count);
  }

 private:
  template <int kCurve>
  void run_with(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) apply_pair<kCurve>(in + i * 4, out + i * 4);
    if (i < count) apply_one<kCurve>(in + i * 4, out + i * 4);
  }

  template <int kCurve>
  void apply_one(const std::uint8_t* in, std::uint8_t* out) const {
    double rgb[3] = {contrasted_[in[0]], contrasted_[in[1]], contrasted_[in[2]]};
    tone<double, kCurve>(rgb);
    for (int c = 0; c < 3; ++c) out[c] = to_u8_inline(clamp01(rgb[c]) * 255.0);
    out[3] = in[3];
  }

  template <int kCurve>
  void apply_pair(const std::uint8_t* in, std::uint8_t* out) const {
    Lanes rgb[3] = {
        _mm_set_pd(contrasted_[in[4]], contrasted_[in[0]]),
        _mm_set_pd(contrasted_[in[5]], contrasted_[in[1]]),
        _mm_set_pd(contrasted_[in[6]], contrasted_[in[2]]),
    };
    tone<Lanes, kCurve>(rgb);
    const Lanes full(255.0);
    const __m128i r = round_bytes_sse2((clamp01(rgb[0]) * full).v);
    const __m128i g = round_bytes_sse2((clamp01(rgb[1]) * full).v);
    const __m128i b = round_bytes_sse2((clamp01(rgb[2]) * full).v);
    const __m128i a = _mm_set_epi32(0, 0, in[7], in[3]);
    const __m128i rg = _mm_unpacklo_epi32(r, g);  // R0 G0 R1 G1
    const __m128i ba = _mm_unpacklo_epi32(b, a);  // B0 A0 B1 A1
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(rg, ba), _mm_unpackhi_epi64(rg, ba));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  }

  // Steps 2 to 8 on channels already brightened and contrasted; leaves the values before the
  // final clamp.
  template <class V, int kCurve>
  void tone(V (&rgb)[3]) const {
    const V l1 = V(0.299) * rgb[0] + V(0.587) * rgb[1] + V(0.114) * rgb[2];
    const V sat(s_.saturation);
    for (V& x : rgb) x = clamp01(l1 + (x - l1) * sat);
    const V l2 = clamp01(V(0.299) * rgb[0] + V(0.587) * rgb[1] + V(0.114) * rgb[2]);
    const V one(1.0);
    const V d =
        l2 * l2 * V(s_.highlights) * V(0.55) + (one - l2) * (one - l2) * V(s_.shadows) * V(0.55);
    for (V& x : rgb) x = curve<V, kCurve>(x + d);
    rgb[0] = rgb[0] + V(warm_);
    rgb[2] = rgb[2] - V(warm_);
    const V ta(s_.tint_amount);
    for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] + (V(double_tint_[c]) * rgb[c] - rgb[c]) * ta;
  }

  // The tone curve: 1 blends towards the smoothstep, -1 flattens, 0 (a curve too small to
  // count) leaves the value unclamped.
  template <class V, int kCurve>
  V curve(V x) const {
    if constexpr (kCurve > 0) {
      const V u = clamp01(x);
      return clamp01(x + (u * u * (V(3.0) - V(2.0) * u) - x) * V(s_.curve));
    } else if constexpr (kCurve < 0) {
      return clamp01(x + ((x - V(0.5)) * V(0.62) + V(0.5) - x) * V(abs_curve_));
    } else {
      return x;
    }
  }

  ColorSettings s_;
  std::array<double, 256> contrasted_{};
  std::array<double, 3> double_tint_{};
  int curve_mode_ = 0;
  double abs_curve_ = 0.0;
  double warm_ = 0.0;
};

// A source row as doubles (byte / 255), four per pixel, with the edge pixel repeated once
// beyond each end so that the neighbours of every pixel are plain offsets.
void unit_row(const std::uint8_t* bytes, std::uint32_t width, const std::array<double, 256>& unit,
              double* out) {
  for (std::uint32_t i = 0; i < width * 4; ++i) out[4 + i] = unit[bytes[i]];
  for (int c = 0; c < 4; ++c) {
    out[c] = out[4 + c];
    out[(width + 1) * 4 + c] = out[width * 4 + c];
  }
}

// One output row of the sharpening pass from the unit rows above, here and below (source rows
// y - 1, y and y + 1 clamped into the image). Channels go two at a time, (R, G) and (B, A); the
// eight neighbours are summed in reading order: the three of the row above left to right, left
// and right of the pixel, the three of the row below. out is row y itself; its alpha stays.
void sharpen_row(const double* above, const double* here, const double* below, std::uint32_t width,
                 double k, std::uint8_t* out) {
  const Lanes eighth(0.125);
  const Lanes strength(k);
  const Lanes full(255.0);
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::size_t c = (std::size_t{x} + 1) * 4;
    __m128i lanes[2];
    for (int half = 0; half < 2; ++half) {
      const std::size_t l = c - 4 + half * 2, m = c + half * 2, r = c + 4 + half * 2;
      const auto at = [](const double* row, std::size_t i) { return Lanes(_mm_loadu_pd(row + i)); };
      const Lanes sum = at(above, l) + at(above, m) + at(above, r) + at(here, l) + at(here, r) +
                        at(below, l) + at(below, m) + at(below, r);
      const Lanes own = at(here, m);
      const Lanes mean = sum * eighth;
      lanes[half] = round_bytes_sse2((clamp01(own + (own - mean) * strength) * full).v);
    }
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lanes[0], lanes[1]), lanes[0]);
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::uint8_t* o = out + std::size_t{x} * 4;
    const std::uint8_t alpha = o[3];  // out is the pixel's own row: alpha stays
    std::memcpy(o, &packed, 4);
    o[3] = alpha;
  }
}

// Sharpens the image in place. Every row is turned into doubles (its unsharpened values) before
// its own or its upper neighbour's output is written, into three rotating buffers (row r in
// buffer r % 3), so each pixel still sees only unsharpened neighbours and no second image is
// needed.
void sharpen_in_place(Rgba8Image& img, double k) {
  std::array<double, 256> unit{};
  for (int v = 0; v < 256; ++v) unit[v] = static_cast<double>(v) / 255.0;
  const std::size_t row_doubles = (std::size_t{img.width} + 2) * 4;
  std::vector<double> rows(row_doubles * 3);
  const auto buffer = [&](std::uint32_t y) { return rows.data() + (y % 3) * row_doubles; };
  const std::uint32_t last = img.height - 1;
  unit_row(img.row(0), img.width, unit, buffer(0));
  for (std::uint32_t y = 0; y < img.height; ++y) {
    if (y < last) unit_row(img.row(y + 1), img.width, unit, buffer(y + 1));
    const double* above = buffer(y == 0 ? 0 : y - 1);
    const double* below = buffer(y == last ? last : y + 1);
    sharpen_row(above, buffer(y), below, img.width, k, img.row(y));
  }
}

// The adjustment from `in` (the output's size; it may be the output's own pixels) into `out`.
// Each pixel is read before it is written, and sharpening reads only rows it has copied.
void adjust(const ColorSettings& settings, const std::uint8_t* in, Rgba8Image& out,
            const RequestOptions& options) {
  const ColorPass pass(settings);
  pass.run(in, out.pixels.data(), out.pixel_count());
  const double k = number_option(options, "sharpness", 0.0, 0.0, 2.0);
  if (k > 0.001 && out.pixel_count() != 0) sharpen_in_place(out, k);
}

}  // namespace

Result<Rgba8Image> run_color_adjust(const Rgba8Image& source, const RequestOptions& options) {
  Result<ColorSettings> settings = read_settings(options);
  if (!settings) return settings.failure();
  Rgba8Image first = Rgba8Image::uninitialized(source.width, source.height);
  adjust(*settings, source.pixels.data(), first, options);
  return first;
}

Status color_adjust_in_place(Rgba8Image& image, const RequestOptions& options) {
  Result<ColorSettings> settings = read_settings(options);
  if (!settings) return settings.failure();
  adjust(*settings, image.pixels.data(), image, options);
  return {};
}

}  // namespace morvane
