#include "image/resize.hpp"
#include "image/resize_detail.hpp"

// The resampler.
//
// Pixel-centre convention: source pixel j covers [j, j + 1) and has its centre at j + 0.5; output
// pixel i of an axis scaled by s = source size / output size samples the source at
// c = (i + 0.5) * s, so the two images' outer edges coincide.
//
// Lanczos3: the kernel L(x) = sinc(x) * sinc(x / 3) for |x| < 3, else 0. When an axis shrinks
// (s > 1) the kernel is stretched by s, so its support is 3 * s source pixels; otherwise it is
// used as it is. Source pixel j gets the weight L((j + 0.5 - c) / max(s, 1)). Taps that would fall
// outside the image are dropped and the remaining weights are divided by their sum (computed in
// doubles), so nothing from beyond the border bleeds in and a constant image stays constant. The
// normalised weights are stored as floats, once per axis, as contiguous tables of first-tap
// offsets and weights, every output padded with zero weights to the axis's longest run of taps.
//
// Pass order: vertical first, then horizontal. For each output row the vertical pass sums the
// source rows of its taps, in tap order, into one float row as wide as the source; the horizontal
// pass then sums, in tap order, the float pixels of each output pixel's taps. Each channel is
// filtered on its own, with no premultiplication; every result is clamped to 0 ... 255 and
// rounded to the nearest integer, halves away from zero. All sums run in one fixed order in
// single precision (SSE2, four channels of a pixel in one register), so results do not depend on
// the machine. Processors with AVX2 take a wider path chosen at run time that does the same
// operations in the same order on more pixels at once, giving the same bytes.
//
// Nearest: output pixel i takes source pixel floor((i + 0.5) * s), computed exactly in integers;
// an enlargement by a whole factor k therefore repeats every source pixel k times.

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace morvane {

namespace {

// The weights of one axis: output i reads taps source pixels from offset[i], with the weights
// weight[i * taps ... i * taps + taps - 1].
struct AxisWeights {
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> offset;
  std::vector<float> weight;
};

double lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (!(x > -3.0 && x < 3.0)) return 0.0;
  // Whole-number arguments are the kernel's zeros; sin() would give a tiny residue instead.
  if (x == std::floor(x)) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

AxisWeights lanczos3_weights(std::uint32_t src, std::uint32_t dst) {
  const double scale = static_cast<double>(src) / dst;
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;

  // First pass: each output's raw run of taps (first index, weights), trimmed of zero weights.
  std::vector<std::int64_t> first(dst);
  std::vector<std::uint32_t> count(dst);
  std::vector<double> raw;
  std::vector<std::size_t> start(dst);
  std::uint32_t max_taps = 1;
  const std::int64_t last = static_cast<std::int64_t>(src) - 1;
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * scale;
    std::int64_t lo = static_cast<std::int64_t>(std::floor(centre - 0.5 - support)) + 1;
    std::int64_t hi = static_cast<std::int64_t>(std::ceil(centre - 0.5 + support)) - 1;
    lo = std::clamp<std::int64_t>(lo, 0, last);
    hi = std::clamp<std::int64_t>(hi, 0, last);
    std::size_t base = raw.size();
    double sum = 0.0;
    for (std::int64_t j = lo; j <= hi; ++j) {
      double w = lanczos3((static_cast<double>(j) + 0.5 - centre) / stretch);
      raw.push_back(w);
      sum += w;
    }
    std::size_t n = raw.size() - base;
    if (n == 0 || sum == 0.0) {
      // Cannot happen for sizes within the limits (the nearest tap always weighs more than 0.6),
      // but a table must never divide by zero: fall back to the nearest source pixel.
      raw.resize(base);
      std::int64_t j = std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), 0, last);
      raw.push_back(1.0);
      lo = j;
      n = 1;
      sum = 1.0;
    }
    for (std::size_t k = base; k < base + n; ++k) raw[k] /= sum;
    // Trim zero weights at both ends.
    std::size_t b = base, e = base + n;
    while (e - b > 1 && raw[b] == 0.0) ++b;
    while (e - b > 1 && raw[e - 1] == 0.0) --e;
    first[i] = lo + static_cast<std::int64_t>(b - base);
    start[i] = b;
    count[i] = static_cast<std::uint32_t>(e - b);
    max_taps = std::max(max_taps, count[i]);
  }

  AxisWeights out;
  out.taps = std::min(max_taps, src);
  out.offset.resize(dst);
  out.weight.assign(static_cast<std::size_t>(dst) * out.taps, 0.0f);
  for (std::uint32_t i = 0; i < dst; ++i) {
    // Place the run inside a window of `taps` pixels that lies wholly inside the source.
    std::int64_t off = std::min<std::int64_t>(first[i], static_cast<std::int64_t>(src) - out.taps);
    out.offset[i] = static_cast<std::uint32_t>(off);
    float* w = out.weight.data() + static_cast<std::size_t>(i) * out.taps;
    for (std::uint32_t k = 0; k < count[i]; ++k) {
      w[first[i] - off + k] = static_cast<float>(raw[start[i] + k]);
    }
  }
  return out;
}

// Clamps four channel sums to 0 ... 255, rounds them half away from zero and packs them into the
// low four bytes of the result.
inline std::uint32_t pack_pixel(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  // The conversion rounds halves to even; for values >= 0 an exact half that went down is moved
  // up. v - r is exact here.
  __m128i r = _mm_cvtps_epi32(v);
  __m128 tie = _mm_cmpeq_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(r)), _mm_set1_ps(0.5f));
  r = _mm_sub_epi32(r, _mm_castps_si128(tie));
  __m128i p16 = _mm_packs_epi32(r, r);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p16, p16)));
}

inline __m128 load_pixel_u8(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(x, zero));
}

// The vertical pass of one output row: acc[x] = sum over k of w[k] * rows[k][x], k ascending,
// for every float of a row of `floats` channel values (a multiple of 4). Taps are taken in groups
// so that at most eight source rows stream at a time; the running sum carries over through acc.
void vertical_row(const std::uint8_t* const* rows, const float* w, std::uint32_t taps,
                  std::size_t floats, float* acc) {
  constexpr std::uint32_t kGroup = 8;
  const __m128i zero = _mm_setzero_si128();
  const std::size_t body = floats / 16 * 16;
  for (std::uint32_t g = 0; g < taps; g += kGroup) {
    const std::uint32_t n = std::min(kGroup, taps - g);
    const bool fresh = g == 0;
    __m128 wv[kGroup];
    for (std::uint32_t k = 0; k < n; ++k) wv[k] = _mm_set1_ps(w[g + k]);
    std::size_t x = 0;
    for (; x < body; x += 16) {
      __m128 a0, a1, a2, a3;
      if (fresh) {
        a0 = a1 = a2 = a3 = _mm_setzero_ps();
      } else {
        a0 = _mm_loadu_ps(acc + x);
        a1 = _mm_loadu_ps(acc + x + 4);
        a2 = _mm_loadu_ps(acc + x + 8);
        a3 = _mm_loadu_ps(acc + x + 12);
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[g + k] + x));
        __m128i lo = _mm_unpacklo_epi8(b, zero);
        __m128i hi = _mm_unpackhi_epi8(b, zero);
        a0 = _mm_add_ps(a0, _mm_mul_ps(wv[k], _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero))));
        a1 = _mm_add_ps(a1, _mm_mul_ps(wv[k], _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero))));
        a2 = _mm_add_ps(a2, _mm_mul_ps(wv[k], _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero))));
        a3 = _mm_add_ps(a3, _mm_mul_ps(wv[k], _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))));
      }
      _mm_storeu_ps(acc + x, a0);
      _mm_storeu_ps(acc + x + 4, a1);
      _mm_storeu_ps(acc + x + 8, a2);
      _mm_storeu_ps(acc + x + 12, a3);
    }
    for (; x < floats; x += 4) {
      __m128 a = fresh ? _mm_setzero_ps() : _mm_loadu_ps(acc + x);
      for (std::uint32_t k = 0; k < n; ++k) {
        a = _mm_add_ps(a, _mm_mul_ps(wv[k], load_pixel_u8(rows[g + k] + x)));
      }
      _mm_storeu_ps(acc + x, a);
    }
  }
}

// The horizontal pass of one output row: every output pixel sums its taps of the float row in
// tap order. `wide` holds each weight repeated four times. Four output pixels are summed side by
// side so that their additions overlap; each pixel's own order of additions is unchanged.
void horizontal_row(const float* in, const AxisWeights& ax, const float* wide, std::uint32_t dst_w,
                    std::uint8_t* out) {
  const std::size_t taps = ax.taps;
  std::uint32_t i = 0;
  for (; i + 4 <= dst_w; i += 4) {
    const float* p0 = in + static_cast<std::size_t>(ax.offset[i]) * 4;
    const float* p1 = in + static_cast<std::size_t>(ax.offset[i + 1]) * 4;
    const float* p2 = in + static_cast<std::size_t>(ax.offset[i + 2]) * 4;
    const float* p3 = in + static_cast<std::size_t>(ax.offset[i + 3]) * 4;
    const float* w0 = wide + i * taps * 4;
    const float* w1 = w0 + taps * 4;
    const float* w2 = w1 + taps * 4;
    const float* w3 = w2 + taps * 4;
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(),
           a3 = _mm_setzero_ps();
    for (std::size_t k = 0; k < taps * 4; k += 4) {
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(w0 + k), _mm_loadu_ps(p0 + k)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(w1 + k), _mm_loadu_ps(p1 + k)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(w2 + k), _mm_loadu_ps(p2 + k)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(w3 + k), _mm_loadu_ps(p3 + k)));
    }
    const std::uint32_t v[4] = {pack_pixel(a0), pack_pixel(a1), pack_pixel(a2), pack_pixel(a3)};
    std::memcpy(out + static_cast<std::size_t>(i) * 4, v, 16);
  }
  for (; i < dst_w; ++i) {
    const float* p = in + static_cast<std::size_t>(ax.offset[i]) * 4;
    const float* w = wide + i * taps * 4;
    __m128 a = _mm_setzero_ps();
    for (std::size_t k = 0; k < taps * 4; k += 4) {
      a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(w + k), _mm_loadu_ps(p + k)));
    }
    std::uint32_t v = pack_pixel(a);
    std::memcpy(out + static_cast<std::size_t>(i) * 4, &v, 4);
  }
}

// `pairs` holds the weights of outputs 2j and 2j + 1 side by side: for tap k, four copies of the
// first's weight, then four of the second's (an odd last output has zeros beside it).
std::vector<float> pair_weights(const AxisWeights& ax, std::uint32_t dst) {
  const std::size_t taps = ax.taps;
  std::vector<float> pairs(((dst + 1) / 2) * taps * 8, 0.0f);
  for (std::uint32_t i = 0; i < dst; ++i) {
    for (std::size_t k = 0; k < taps; ++k) {
      float* at = pairs.data() + ((i / 2) * taps + k) * 8 + (i % 2) * 4;
      std::fill_n(at, 4, ax.weight[i * taps + k]);
    }
  }
  return pairs;
}

// Marks the functions built for AVX2 (a function attribute, which GCC and clang both honour).
#define MORVANE_AVX2 __attribute__((target("avx2")))

// Eight bytes as eight floats.
MORVANE_AVX2 inline __m256 widen_eight(const std::uint8_t* p) {
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b));
}

// The same two passes for processors with AVX2, chosen at run time. Every lane does exactly the
// arithmetic of the SSE2 code (a float product, then a float sum, in the same order; no fused
// multiply-add), so the results are the same bytes; only more pixels go through at a time.
MORVANE_AVX2 void vertical_row_avx2(const std::uint8_t* const* rows, const float* w,
                                    std::uint32_t taps, std::size_t floats, float* acc) {
  constexpr std::uint32_t kGroup = 8;
  const std::size_t body = floats / 32 * 32;
  for (std::uint32_t g = 0; g < taps; g += kGroup) {
    const std::uint32_t n = std::min(kGroup, taps - g);
    const bool fresh = g == 0;
    __m256 wv[kGroup];
    for (std::uint32_t k = 0; k < n; ++k) wv[k] = _mm256_set1_ps(w[g + k]);
    std::size_t x = 0;
    for (; x < body; x += 32) {
      __m256 a0, a1, a2, a3;
      if (fresh) {
        a0 = a1 = a2 = a3 = _mm256_setzero_ps();
      } else {
        a0 = _mm256_loadu_ps(acc + x);
        a1 = _mm256_loadu_ps(acc + x + 8);
        a2 = _mm256_loadu_ps(acc + x + 16);
        a3 = _mm256_loadu_ps(acc + x + 24);
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint8_t* r = rows[g + k] + x;
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(wv[k], widen_eight(r)));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(wv[k], widen_eight(r + 8)));
        a2 = _mm256_add_ps(a2, _mm256_mul_ps(wv[k], widen_eight(r + 16)));
        a3 = _mm256_add_ps(a3, _mm256_mul_ps(wv[k], widen_eight(r + 24)));
      }
      _mm256_storeu_ps(acc + x, a0);
      _mm256_storeu_ps(acc + x + 8, a1);
      _mm256_storeu_ps(acc + x + 16, a2);
      _mm256_storeu_ps(acc + x + 24, a3);
    }
    for (; x < floats; x += 4) {
      __m128 a = fresh ? _mm_setzero_ps() : _mm_loadu_ps(acc + x);
      for (std::uint32_t k = 0; k < n; ++k) {
        a = _mm_add_ps(a,
                       _mm_mul_ps(_mm256_castps256_ps128(wv[k]), load_pixel_u8(rows[g + k] + x)));
      }
      _mm_storeu_ps(acc + x, a);
    }
  }
}

MORVANE_AVX2 inline __m256 load_two(const float* lo, const float* hi) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

MORVANE_AVX2 inline void store_two(std::uint8_t* out, __m256 a) {
  const std::uint32_t v[2] = {pack_pixel(_mm256_castps256_ps128(a)),
                              pack_pixel(_mm256_extractf128_ps(a, 1))};
  std::memcpy(out, v, 8);
}

MORVANE_AVX2 void horizontal_row_avx2(const float* in, const AxisWeights& ax, const float* pairs,
                                      std::uint32_t dst_w, std::uint8_t* out) {
  const std::size_t taps = ax.taps;
  auto px = [&](std::uint32_t i) { return in + static_cast<std::size_t>(ax.offset[i]) * 4; };
  std::uint32_t i = 0;
  for (; i + 8 <= dst_w; i += 8) {
    const float *p0 = px(i), *p1 = px(i + 1), *p2 = px(i + 2), *p3 = px(i + 3), *p4 = px(i + 4),
                *p5 = px(i + 5), *p6 = px(i + 6), *p7 = px(i + 7);
    const float* w0 = pairs + (i / 2) * taps * 8;
    const float* w1 = w0 + taps * 8;
    const float* w2 = w1 + taps * 8;
    const float* w3 = w2 + taps * 8;
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
           a3 = _mm256_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      a0 = _mm256_add_ps(
          a0, _mm256_mul_ps(_mm256_loadu_ps(w0 + k * 8), load_two(p0 + k * 4, p1 + k * 4)));
      a1 = _mm256_add_ps(
          a1, _mm256_mul_ps(_mm256_loadu_ps(w1 + k * 8), load_two(p2 + k * 4, p3 + k * 4)));
      a2 = _mm256_add_ps(
          a2, _mm256_mul_ps(_mm256_loadu_ps(w2 + k * 8), load_two(p4 + k * 4, p5 + k * 4)));
      a3 = _mm256_add_ps(
          a3, _mm256_mul_ps(_mm256_loadu_ps(w3 + k * 8), load_two(p6 + k * 4, p7 + k * 4)));
    }
    std::uint8_t* o = out + static_cast<std::size_t>(i) * 4;
    store_two(o, a0);
    store_two(o + 8, a1);
    store_two(o + 16, a2);
    store_two(o + 24, a3);
  }
  for (; i < dst_w; ++i) {
    const float* p = px(i);
    const float* w = pairs + ((i / 2) * taps * 8) + (i % 2) * 4;
    __m128 a = _mm_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(w + k * 8), _mm_loadu_ps(p + k * 4)));
    }
    std::uint32_t v = pack_pixel(a);
    std::memcpy(out + static_cast<std::size_t>(i) * 4, &v, 4);
  }
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

Rgba8Image resize_lanczos3(const Rgba8Image& src, std::uint32_t width, std::uint32_t height,
                           bool use_avx2) {
  const AxisWeights hx = lanczos3_weights(src.width, width);
  const AxisWeights vy = lanczos3_weights(src.height, height);

  std::vector<float> wide;
  if (use_avx2) {
    wide = pair_weights(hx, width);
  } else {
    wide.resize(hx.weight.size() * 4);
    for (std::size_t k = 0; k < hx.weight.size(); ++k) {
      std::fill_n(wide.begin() + static_cast<std::ptrdiff_t>(k * 4), 4, hx.weight[k]);
    }
  }

  Rgba8Image dst = Rgba8Image::uninitialized(width, height);
  const std::size_t floats = static_cast<std::size_t>(src.width) * 4;
  std::vector<float> row(floats);
  std::vector<const std::uint8_t*> rows(vy.taps);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t k = 0; k < vy.taps; ++k) rows[k] = src.row(vy.offset[y] + k);
    const float* wy = vy.weight.data() + static_cast<std::size_t>(y) * vy.taps;
    if (use_avx2) {
      vertical_row_avx2(rows.data(), wy, vy.taps, floats, row.data());
      horizontal_row_avx2(row.data(), hx, wide.data(), width, dst.row(y));
    } else {
      vertical_row(rows.data(), wy, vy.taps, floats, row.data());
      horizontal_row(row.data(), hx, wide.data(), width, dst.row(y));
    }
  }
  return dst;
}

// The source index of each output index under the Nearest rule, floor((i + 0.5) * src / dst).
std::vector<std::uint32_t> nearest_indices(std::uint32_t src, std::uint32_t dst) {
  std::vector<std::uint32_t> idx(dst);
  for (std::uint32_t i = 0; i < dst; ++i) {
    std::uint64_t j = (2 * std::uint64_t{i} + 1) * src / (2 * std::uint64_t{dst});
    idx[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(j, src - 1));
  }
  return idx;
}

Rgba8Image resize_nearest(const Rgba8Image& src, std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint32_t> xs = nearest_indices(src.width, width);
  const std::vector<std::uint32_t> ys = nearest_indices(src.height, height);
  Rgba8Image dst = Rgba8Image::uninitialized(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = dst.row(y);
    if (y > 0 && ys[y] == ys[y - 1]) {
      std::memcpy(out, dst.row(y - 1), dst.stride());
      continue;
    }
    const std::uint8_t* in = src.row(ys[y]);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::memcpy(out + std::size_t{x} * 4, in + std::size_t{xs[x]} * 4, 4);
    }
  }
  return dst;
}

}  // namespace

Rgba8Image resize_image(const Rgba8Image& src, std::uint32_t width, std::uint32_t height,
                        ResizeFilter filter) {
  if (width == 0 || height == 0) return Rgba8Image::blank(width, height);
  if (src.width == 0 || src.height == 0) return Rgba8Image::blank(width, height);
  // Both filters map an image onto its own size unchanged (Lanczos3 weighs each pixel's own
  // centre 1 and whole-pixel distances 0), so that case is a copy.
  if (width == src.width && height == src.height) return src;
  if (filter == ResizeFilter::Nearest) return resize_nearest(src, width, height);
  return resize_lanczos3(src, width, height, cpu_has_avx2());
}

namespace detail {

bool resampler_uses_avx2() {
  return cpu_has_avx2();
}

Rgba8Image resize_lanczos3_sse2(const Rgba8Image& src, std::uint32_t width, std::uint32_t height) {
  return resize_lanczos3(src, width, height, false);
}

}  // namespace detail

}  // namespace morvane
