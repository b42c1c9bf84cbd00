#include "effects/remove_background.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/pixel_buffer.hpp"
#include "base/rounding.hpp"
#include "effects/color_distance.hpp"

namespace morvane {
namespace {

// Mask states. The mask has a one-pixel frame around the image (kFrame) so that the four
// neighbours of any image pixel are plain index steps and never need a bounds test.
constexpr std::uint8_t kUnmarked = 0;
constexpr std::uint8_t kMarked = 1;
constexpr std::uint8_t kCandidate = 2;  // unmarked, but passes the fill's background test
constexpr std::uint8_t kFrame = 3;

// Pixels this transparent count as background whatever their colour.
constexpr std::uint8_t kClearAlpha = 6;

// Edge distance of pixels not near the background (and of the frame, where it is never lowered).
constexpr std::uint8_t kFar = 255;

using IndexQueue = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

struct Settings {
  double tolerance = 0.1;
  int edge_width = 1;
  double despill = 0.65;
};

Result<Settings> read_settings(const RequestOptions& options) {
  if (text_option(options, "mode", "simple") != "simple") {
    return fail("Only Simple removal is supported. AI modes have been removed.");
  }
  Settings s;
  s.tolerance = number_option(options, "tolerance", 0.1, 0.015, 0.45);
  s.edge_width = static_cast<int>(number_option(options, "edge_softness", 1.0, 0.0, 4.0));
  s.despill = number_option(options, "despill_strength", 0.65, 0.0, 1.0);
  return s;
}

// The alpha-weighted mean colour of the side x side patch whose top-left pixel is (x0, y0),
// opaque; a fully transparent patch gives opaque black.
RgbaColor patch_sample(const Rgba8Image& image, std::uint32_t x0, std::uint32_t y0,
                       std::uint32_t side) {
  double sum_r = 0.0, sum_g = 0.0, sum_b = 0.0, sum_w = 0.0;
  for (std::uint32_t y = y0; y < y0 + side; ++y) {
    for (std::uint32_t x = x0; x < x0 + side; ++x) {
      const std::uint8_t* p = image.at(x, y);
      const double w = static_cast<double>(p[3]) / 255.0;
      sum_r += static_cast<double>(p[0]) * w;
      sum_g += static_cast<double>(p[1]) * w;
      sum_b += static_cast<double>(p[2]) * w;
      sum_w += w;
    }
  }
  if (sum_w == 0.0) return {0, 0, 0, 255};
  return {to_u8(sum_r / sum_w), to_u8(sum_g / sum_w), to_u8(sum_b / sum_w), 255};
}

// Top-left, top-right, bottom-left, bottom-right.
std::array<RgbaColor, 4> corner_samples(const Rgba8Image& image) {
  const double shorter = static_cast<double>(std::min(image.width, image.height));
  const auto side =
      static_cast<std::uint32_t>(std::clamp(round_half_away(shorter / 24.0), 1.0, 8.0));
  const std::uint32_t right = image.width - side;
  const std::uint32_t bottom = image.height - side;
  return {patch_sample(image, 0, 0, side), patch_sample(image, right, 0, side),
          patch_sample(image, 0, bottom, side), patch_sample(image, right, bottom, side)};
}

inline std::int32_t nearest_squared(const std::uint8_t* p, const std::array<RgbaColor, 4>& s) {
  const std::int32_t d0 = squared_color_difference(p, s[0].data());
  const std::int32_t d1 = squared_color_difference(p, s[1].data());
  const std::int32_t d2 = squared_color_difference(p, s[2].data());
  const std::int32_t d3 = squared_color_difference(p, s[3].data());
  return std::min(std::min(d0, d1), std::min(d2, d3));
}

// The corner sample nearest in colour; on a tie the earlier one.
const RgbaColor& nearest_sample(const std::uint8_t* p, const std::array<RgbaColor, 4>& s) {
  std::size_t best = 0;
  std::int32_t best_squared = squared_color_difference(p, s[0].data());
  for (std::size_t i = 1; i < s.size(); ++i) {
    const std::int32_t d = squared_color_difference(p, s[i].data());
    if (d < best_squared) {
      best_squared = d;
      best = i;
    }
  }
  return s[best];
}

// The mask and the edge distances cover the image plus a one-pixel frame.
struct FramedGrid {
  std::uint32_t width;   // image width + 2
  std::uint32_t height;  // image height + 2
  std::uint32_t index(std::uint32_t x, std::uint32_t y) const { return (y + 1) * width + x + 1; }
};

// kCandidate when the pixel passes the fill's test (alpha 6 or less, or a colour within limit of
// its nearest sample), else kUnmarked.
inline std::uint8_t classify_pixel(const std::uint8_t* p, const std::array<RgbaColor, 4>& samples,
                                   std::int32_t limit) {
  const bool clear = p[3] <= kClearAlpha;
  const bool near = nearest_squared(p, samples) <= limit;
  return (clear | near) ? kCandidate : kUnmarked;
}

// classify_pixel for a row, four pixels at a time. A pixel is near when not every sample is
// farther than limit, which is the nearest sample's test without taking the minimum.
void classify_row(const std::uint8_t* row, std::uint32_t width,
                  const std::array<RgbaColor, 4>& samples, std::int32_t limit, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i limit_lanes = _mm_set1_epi32(limit);
  const __m128i clear_below = _mm_set1_epi32(kClearAlpha + 1);
  const __m128i candidate = _mm_set1_epi32(kCandidate);
  __m128i sample_lanes[4];
  for (int i = 0; i < 4; ++i) {
    const RgbaColor& c = samples[i];
    sample_lanes[i] = _mm_set_epi16(0, c[2], c[1], c[0], 0, c[2], c[1], c[0]);
  }
  // All-ones in lanes 0 and 2 for each of the two pixels whose every sample is beyond limit.
  const auto all_far = [&](__m128i colours) {
    __m128i far = _mm_set1_epi32(-1);
    for (const __m128i& s : sample_lanes) {
      const __m128i d = _mm_sub_epi16(colours, s);
      const __m128i pairs = _mm_madd_epi16(d, d);  // dR^2 + dG^2, dB^2 for each pixel
      const __m128i sums = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));
      far = _mm_and_si128(far, _mm_cmpgt_epi32(sums, limit_lanes));
    }
    return _mm_shuffle_epi32(far, _MM_SHUFFLE(3, 3, 2, 0));
  };
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::size_t{x} * 4));
    const __m128i low = _mm_and_si128(_mm_unpacklo_epi8(v, zero), colour_lanes);
    const __m128i high = _mm_and_si128(_mm_unpackhi_epi8(v, zero), colour_lanes);
    const __m128i far = _mm_unpacklo_epi64(all_far(low), all_far(high));
    const __m128i clear = _mm_cmplt_epi32(_mm_srli_epi32(v, 24), clear_below);
    const __m128i pass = _mm_or_si128(clear, _mm_andnot_si128(far, _mm_set1_epi32(-1)));
    const __m128i words = _mm_packs_epi32(_mm_and_si128(pass, candidate), zero);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out + x, &bytes, 4);
  }
  for (; x < width; ++x) out[x] = classify_pixel(row + std::size_t{x} * 4, samples, limit);
}

// Marks every pixel that passes the fill's test as a candidate; the frame is never one.
void classify(const Rgba8Image& image, const FramedGrid& grid,
              const std::array<RgbaColor, 4>& samples, std::int32_t limit, PixelBuffer& mask) {
  std::fill(mask.begin(), mask.begin() + grid.width, kFrame);
  std::fill(mask.end() - grid.width, mask.end(), kFrame);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* out = mask.data() + grid.index(0, y);
    out[-1] = kFrame;
    out[image.width] = kFrame;
    classify_row(image.row(y), image.width, samples, limit, out);
  }
}

// Seeds the fill from the border, row by row from the top, each row left to right, then floods
// four-way (left, right, up, down) through candidates. Returns nothing: the mask holds the
// result; the queue is scratch of at least one entry per image pixel.
void flood_background(const Rgba8Image& image, const FramedGrid& grid,
                      const std::array<RgbaColor, 4>& samples, std::int32_t seed_limit,
                      PixelBuffer& mask, IndexQueue& queue) {
  std::size_t tail = 0;
  auto seed = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t i = grid.index(x, y);
    if (mask[i] == kMarked) return;  // a one-pixel-wide image visits its border pixels twice
    const std::uint8_t* p = image.at(x, y);
    if (p[3] <= kClearAlpha || nearest_squared(p, samples) <= seed_limit) {
      mask[i] = kMarked;
      queue[tail++] = i;
    }
  };
  const std::uint32_t last_x = image.width - 1;
  const std::uint32_t last_y = image.height - 1;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    if (y == 0 || y == last_y) {
      for (std::uint32_t x = 0; x < image.width; ++x) seed(x, y);
    } else {
      seed(0, y);
      seed(last_x, y);
    }
  }

  const std::uint32_t steps[4] = {static_cast<std::uint32_t>(-1), 1u, 0u - grid.width, grid.width};
  std::uint8_t* m = mask.data();
  for (std::size_t head = 0; head < tail; ++head) {
    const std::uint32_t i = queue[head];
    for (std::uint32_t step : steps) {
      const std::uint32_t n = i + step;
      if (m[n] == kCandidate) {
        m[n] = kMarked;
        queue[tail++] = n;
      }
    }
  }
}

// Four-way step counts from the removed area, up to k; kFar beyond. Marked pixels are 0. Only
// marked pixels that touch an unmarked one start the walk: a marked pixel surrounded by marked
// ones can lower no distance, so the counts equal those of a walk started from every one.
void edge_distances(const Rgba8Image& image, const FramedGrid& grid, const PixelBuffer& mask, int k,
                    PixelBuffer& dist, IndexQueue& queue) {
  std::fill(dist.begin(), dist.end(), kFar);
  std::fill(dist.begin(), dist.begin() + grid.width, 0);
  std::fill(dist.end() - grid.width, dist.end(), 0);
  const std::uint8_t* m = mask.data();
  std::uint8_t* d = dist.data();
  const std::uint32_t up = grid.width;
  std::size_t tail = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint32_t first = grid.index(0, y);
    d[first - 1] = 0;
    d[first + image.width] = 0;
    for (std::uint32_t i = first; i < first + image.width; ++i) {
      if (m[i] != kMarked) continue;
      d[i] = 0;
      const auto open = [](std::uint8_t v) { return v == kUnmarked || v == kCandidate; };
      if (open(m[i - 1]) || open(m[i + 1]) || open(m[i - up]) || open(m[i + up])) {
        queue[tail++] = i;
      }
    }
  }
  const std::uint32_t steps[4] = {static_cast<std::uint32_t>(-1), 1u, 0u - up, up};
  const auto limit = static_cast<std::uint8_t>(k);
  for (std::size_t head = 0; head < tail; ++head) {
    const std::uint32_t i = queue[head];
    const std::uint8_t here = d[i];
    if (here >= limit) continue;
    const auto next = static_cast<std::uint8_t>(here + 1);
    for (std::uint32_t step : steps) {
      const std::uint32_t n = i + step;
      if (d[n] > next) {
        d[n] = next;
        queue[tail++] = n;
      }
    }
  }
}

// Softens one pixel e steps (1 ... k) from the removed area.
void soften(const std::uint8_t* p, const std::array<RgbaColor, 4>& samples, double t, int e, int k,
            double despill, std::uint8_t* out) {
  const RgbaColor& s = nearest_sample(p, samples);
  const double c = color_distance(p, s.data());
  const double u = clamp_double((c - 0.7 * t) / (1.1 * t), 0.0, 1.0);
  const double matte = u * u * (3.0 - 2.0 * u);
  const double ramp = static_cast<double>(e) / static_cast<double>(k + 1);
  const double m = std::max(matte, ramp);
  if (0.02 < m && m < 0.999) {
    for (int ch = 0; ch < 3; ++ch) {
      const double x = p[ch];
      out[ch] = to_u8(x + ((x - (1.0 - m) * static_cast<double>(s[ch])) / m - x) * despill);
    }
  } else {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
  out[3] = to_u8(m * static_cast<double>(p[3]));
}

}  // namespace

double max_sample_distance(std::span<const RgbaColor> first, std::span<const RgbaColor> second,
                           double start) {
  double best = start;
  for (const RgbaColor& a : first) {
    for (const RgbaColor& b : second) best = std::max(best, color_distance(a.data(), b.data()));
  }
  return best;
}

Result<Rgba8Image> run_remove_background(const Rgba8Image& source, const RequestOptions& options) {
  Result<Settings> read = read_settings(options);
  if (!read) return read.failure();
  const Settings& settings = *read;
  if (source.pixel_count() == 0) return Rgba8Image::blank(source.width, source.height);

  const std::array<RgbaColor, 4> samples = corner_samples(source);
  const double spread = max_sample_distance(samples, samples, 0.0);
  const double tol = settings.tolerance;
  const double t = spread >= 0.3 ? std::max(0.6 * tol, 0.015) : tol;

  const FramedGrid grid{source.width + 2, source.height + 2};
  const std::size_t framed = std::size_t{grid.width} * grid.height;
  PixelBuffer mask(framed);
  IndexQueue queue(source.pixel_count());
  classify(source, grid, samples, squared_limit(t), mask);
  flood_background(source, grid, samples, squared_limit(1.15 * t), mask, queue);

  const int k = settings.edge_width;
  PixelBuffer dist;
  if (k > 0) {
    dist.resize(framed);
    edge_distances(source, grid, mask, k, dist, queue);
  }

  Rgba8Image out = Rgba8Image::uninitialized(source.width, source.height);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.row(y);
    std::uint8_t* o = out.row(y);
    const std::uint32_t first = grid.index(0, y);
    for (std::uint32_t x = 0; x < source.width; ++x) {
      const std::uint8_t* p = in + std::size_t{x} * 4;
      std::uint8_t* q = o + std::size_t{x} * 4;
      const std::uint8_t state = mask[first + x];
      const int e = k > 0 ? dist[first + x] : kFar;
      if (state == kMarked) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = 0;
      } else if (e > k) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = p[3];
      } else {
        soften(p, samples, t, e, k, settings.despill, q);
      }
    }
  }
  return out;
}

}  // namespace morvane
