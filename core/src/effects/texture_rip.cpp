#include "effects/texture_rip.hpp"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "base/rounding.hpp"
#include "image/dimensions.hpp"

namespace morvane {
namespace {

using Quad = std::array<QuadPoint, 4>;

constexpr const char* kConvexMessage = "Corners must form a convex quadrilateral";
constexpr const char* kOutsideMessage = "Source corners must remain inside the image";

// Only an absent key takes the whole image; any other value must be four [x, y] number pairs.
Result<Quad> read_quad(const Rgba8Image& source, const RequestOptions& options) {
  const Json* value = option_value(options, "quad");
  if (value == nullptr) {
    const double right = static_cast<double>(source.width) - 1.0;
    const double bottom = static_cast<double>(source.height) - 1.0;
    return Quad{QuadPoint{0.0, 0.0}, QuadPoint{right, 0.0}, QuadPoint{right, bottom},
                QuadPoint{0.0, bottom}};
  }
  if (!value->is_array() || value->size() != 4) return fail("quad must contain four points");
  Quad quad;
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& point = (*value)[i];
    if (!point.is_array() || point.size() != 2) return fail("Invalid quad point");
    if (!point[0].is_number()) return fail("Invalid quad coordinate");
    if (!point[1].is_number()) return fail("Invalid quad coordinate");
    quad[i] = QuadPoint{point[0].get<double>(), point[1].get<double>()};
  }
  return quad;
}

double cross(QuadPoint p, QuadPoint q) {
  return p.x * q.y - p.y * q.x;
}
QuadPoint minus(QuadPoint p, QuadPoint q) {
  return {p.x - q.x, p.y - q.y};
}

// Each corner must lie inside the source, and the turn after it must be clearly non-zero and of
// the same sign as the one before; the checks alternate so that the first failure decides the
// message. NaN coordinates fail both tests.
Status check_corners(const Rgba8Image& source, const Quad& p) {
  const double max_x = static_cast<double>(source.width) - 1.0;
  const double max_y = static_cast<double>(source.height) - 1.0;
  const auto inside = [&](QuadPoint q) {
    return q.x >= 0.0 && q.x <= max_x && q.y >= 0.0 && q.y <= max_y;
  };
  double turns[4];
  for (int i = 0; i < 4; ++i) {
    turns[i] = cross(minus(p[(i + 1) % 4], p[i]), minus(p[(i + 2) % 4], p[(i + 1) % 4]));
  }
  for (int i = 0; i < 4; ++i) {
    if (!inside(p[i])) return fail(kOutsideMessage);
    if (!(std::fabs(turns[i]) >= 0.000001)) return fail(kConvexMessage);
    if (i > 0 && turns[i - 1] * turns[i] < 0.0) return fail(kConvexMessage);
  }
  return {};
}

// A non-negative JSON integer, taken whole; one beyond 32 bits becomes the largest 32-bit value,
// which every limit refuses. Anything else (negative, fractional or exponent form, other types)
// gives nothing.
bool read_side(const Json& value, std::uint32_t& side) {
  std::uint64_t whole = 0;
  if (value.is_number_unsigned()) {
    whole = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const std::int64_t signed_value = value.get<std::int64_t>();
    if (signed_value < 0) return false;
    whole = static_cast<std::uint64_t>(signed_value);
  } else {
    return false;
  }
  side = whole > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(whole);
  return true;
}

double edge_length(QuadPoint p, QuadPoint q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The mean of two opposite edges, rounded, at least the smallest side. Corners are inside the
// source, so the result is far below 32 bits.
std::uint32_t estimate_side(double first, double second) {
  const double side = round_half_away((first + second) / 2.0);
  const double min_side = static_cast<double>(limits::kRipOutputMinSide);
  return static_cast<std::uint32_t>(side < min_side ? min_side : side);
}

Result<std::pair<std::uint32_t, std::uint32_t>> read_output_size(const RequestOptions& options,
                                                                 const Quad& p) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (const Json* value = option_value(options, "output_size"); value != nullptr) {
    if (!value->is_array() || value->size() != 2) return fail("Invalid output_size");
    if (!read_side((*value)[0], width)) return fail("Invalid output width");
    if (!read_side((*value)[1], height)) return fail("Invalid output height");
  } else {
    width = estimate_side(edge_length(p[0], p[1]), edge_length(p[3], p[2]));
    height = estimate_side(edge_length(p[1], p[2]), edge_length(p[0], p[3]));
  }
  if (Status fits = check_dimensions(width, height); !fits) return fits.failure();
  const auto in_range = [](std::uint32_t side) {
    return side >= limits::kRipOutputMinSide && side <= limits::kRipOutputMaxSide;
  };
  if (!in_range(width) || !in_range(height)) {
    return fail(limits::kRipOutputOutOfRange);
  }
  return std::pair{width, height};
}

}  // namespace

Result<Homography> solve_homography(const Quad& corners) {
  constexpr double kUv[4][2] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
  double m[8][9];
  for (int i = 0; i < 4; ++i) {
    const double u = kUv[i][0];
    const double v = kUv[i][1];
    const double x = corners[i].x;
    const double y = corners[i].y;
    const double row_x[9] = {u, v, 1.0, 0.0, 0.0, 0.0, -u * x, -v * x, x};
    const double row_y[9] = {0.0, 0.0, 0.0, u, v, 1.0, -u * y, -v * y, y};
    for (int c = 0; c < 9; ++c) {
      m[2 * i][c] = row_x[c];
      m[2 * i + 1][c] = row_y[c];
    }
  }
  // Gauss-Jordan elimination with partial pivoting; among equal pivots the later row wins.
  for (int j = 0; j < 8; ++j) {
    int pivot_row = j;
    double best = std::fabs(m[j][j]);
    for (int r = j + 1; r < 8; ++r) {
      const double candidate = std::fabs(m[r][j]);
      if (candidate >= best) {
        best = candidate;
        pivot_row = r;
      }
    }
    if (pivot_row != j) {
      for (int c = 0; c < 9; ++c) std::swap(m[j][c], m[pivot_row][c]);
    }
    if (!(best >= 1e-10)) return fail("Degenerate homography");
    const double pivot = m[j][j];
    for (int c = j; c < 9; ++c) m[j][c] /= pivot;
    for (int r = 0; r < 8; ++r) {
      if (r == j) continue;
      const double factor = m[r][j];
      for (int c = j; c < 9; ++c) m[r][c] -= factor * m[j][c];
    }
  }
  return Homography{m[0][8], m[1][8], m[2][8], m[3][8], m[4][8], m[5][8], m[6][8], m[7][8]};
}

namespace {

// The four bytes of a pixel as doubles: (R, G) and (B, A).
inline void load_pixel(const std::uint8_t* p, __m128d& low, __m128d& high) {
  std::int32_t packed;
  std::memcpy(&packed, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero);
  const __m128i lanes = _mm_unpacklo_epi16(words, zero);
  low = _mm_cvtepi32_pd(lanes);
  high = _mm_cvtepi32_pd(_mm_srli_si128(lanes, 8));
}

// (P00 (1 - fx) + P10 fx) (1 - fy) + (P01 (1 - fx) + P11 fx) fy for two channels at once, in the
// same order of operations as one channel at a time.
inline __m128d blend(__m128d p00, __m128d p10, __m128d p01, __m128d p11, __m128d fx, __m128d gx,
                     __m128d fy, __m128d gy) {
  const __m128d top = _mm_add_pd(_mm_mul_pd(p00, gx), _mm_mul_pd(p10, fx));
  const __m128d bottom = _mm_add_pd(_mm_mul_pd(p01, gx), _mm_mul_pd(p11, fx));
  return _mm_add_pd(_mm_mul_pd(top, gy), _mm_mul_pd(bottom, fy));
}

// One sampler per instantiation, so the choice stays out of the per-pixel loop. The source
// position of each output pixel is computed as the pair (x, y) in one register; clamping takes
// NaN to 0 (max returns its second operand when one is NaN).
template <RipSampling kSampling>
void resample_into(Rgba8Image& out, const Homography& hg, const Rgba8Image& source,
                   std::vector<double>& us) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d max_xy =
      _mm_set_pd(static_cast<double>(source.height) - 1.0, static_cast<double>(source.width) - 1.0);
  const __m128d ad = _mm_set_pd(hg.d, hg.a);
  const __m128d cf = _mm_set_pd(hg.f, hg.c);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d one = _mm_set1_pd(1.0);
  const std::uint32_t last_x = source.width - 1;
  const std::uint32_t last_y = source.height - 1;
  const double u_scale = static_cast<double>(out.width) - 1.0;
  const double v_scale = static_cast<double>(out.height) - 1.0;
  for (std::uint32_t ox = 0; ox < out.width; ++ox) us[ox] = static_cast<double>(ox) / u_scale;
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    const double v = static_cast<double>(oy) / v_scale;
    const __m128d be_v = _mm_set_pd(hg.e * v, hg.b * v);
    const double hv = hg.h * v;
    std::uint8_t* dst = out.row(oy);
    for (std::uint32_t ox = 0; ox < out.width; ++ox, dst += 4) {
      const double u = us[ox];
      const __m128d den = _mm_set1_pd(hg.g * u + hv + 1.0);
      const __m128d num = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ad, _mm_set1_pd(u)), be_v), cf);
      const __m128d xy = _mm_min_pd(_mm_max_pd(_mm_div_pd(num, den), zero), max_xy);
      const __m128i whole = _mm_cvttpd_epi32(xy);  // the floor: xy is not negative
      const __m128d fraction = _mm_sub_pd(xy, _mm_cvtepi32_pd(whole));
      if constexpr (kSampling == RipSampling::Nearest) {
        // Halves round up, as std::round does for values that are not negative.
        const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(fraction, half));
        const __m128i index = _mm_sub_epi32(whole, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
        const auto x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(index));
        const auto y = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(index, 4)));
        std::memcpy(dst, source.at(x, y), 4);
      } else {
        const auto x0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(whole));
        const auto y0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
        const std::uint32_t x1 = x0 < last_x ? x0 + 1 : last_x;
        const std::uint32_t y1 = y0 < last_y ? y0 + 1 : last_y;
        const __m128d fx = _mm_unpacklo_pd(fraction, fraction);
        const __m128d fy = _mm_unpackhi_pd(fraction, fraction);
        const __m128d gx = _mm_sub_pd(one, fx);
        const __m128d gy = _mm_sub_pd(one, fy);
        __m128d p00l, p00h, p10l, p10h, p01l, p01h, p11l, p11h;
        load_pixel(source.at(x0, y0), p00l, p00h);
        load_pixel(source.at(x1, y0), p10l, p10h);
        load_pixel(source.at(x0, y1), p01l, p01h);
        load_pixel(source.at(x1, y1), p11l, p11h);
        const __m128i rg = round_bytes_sse2(blend(p00l, p10l, p01l, p11l, fx, gx, fy, gy));
        const __m128i ba = round_bytes_sse2(blend(p00h, p10h, p01h, p11h, fx, gx, fy, gy));
        const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(rg, ba), rg);
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(dst, &bytes, 4);
      }
    }
  }
}

}  // namespace

Rgba8Image rip_resample(std::uint32_t width, std::uint32_t height, const Homography& homography,
                        const Rgba8Image& source, RipSampling sampling) {
  Rgba8Image out = Rgba8Image::uninitialized(width, height);
  std::vector<double> us(width);
  if (sampling == RipSampling::Nearest) {
    resample_into<RipSampling::Nearest>(out, homography, source, us);
  } else {
    resample_into<RipSampling::Bilinear>(out, homography, source, us);
  }
  return out;
}

Result<Rgba8Image> run_texture_rip(const Rgba8Image& source, const RequestOptions& options) {
  Result<Quad> quad = read_quad(source, options);
  if (!quad) return quad.failure();
  if (Status corners = check_corners(source, *quad); !corners) return corners.failure();
  auto size = read_output_size(options, *quad);
  if (!size) return size.failure();
  Result<Homography> homography = solve_homography(*quad);
  if (!homography) return homography.failure();
  const RipSampling sampling = text_option(options, "sampling", "bilinear") == "nearest"
                                   ? RipSampling::Nearest
                                   : RipSampling::Bilinear;
  return rip_resample(size->first, size->second, *homography, source, sampling);
}

}  // namespace morvane
