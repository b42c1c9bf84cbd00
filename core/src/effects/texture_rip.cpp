#include "effects/texture_rip.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "codecs/load_image.hpp"
#include "effects/byte_rounding.hpp"
#include "lib/limits.hpp"
#include "lib/rounding.hpp"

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
  const double min_side = static_cast<double>(limits::RIP_OUTPUT_MIN_SIDE);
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
    return side >= limits::RIP_OUTPUT_MIN_SIDE && side <= limits::RIP_OUTPUT_MAX_SIDE;
  };
  if (!in_range(width) || !in_range(height)) {
    return fail("Output size must be 2\u20134096 pixels per axis");
  }
  return std::pair{width, height};
}

// std::round for a coordinate already clamped into 0 ... 16383, without a library call: the
// fraction after truncation is exact, so comparing it with one half rounds halves upwards.
inline std::uint32_t nearest_index(double v) {
  const auto whole = static_cast<std::uint32_t>(v);
  return whole + (v - static_cast<double>(whole) >= 0.5 ? 1u : 0u);
}

// The source coordinate clamped into 0 ... max; NaN becomes 0.
inline double clamp_coordinate(double v, double max) {
  if (!(v > 0.0)) return 0.0;
  return v < max ? v : max;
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

// One sampler per instantiation, so the choice stays out of the per-pixel loop.
template <RipSampling kSampling>
void resample_into(Rgba8Image& out, const Homography& hg, const Rgba8Image& source) {
  const double max_x = static_cast<double>(source.width) - 1.0;
  const double max_y = static_cast<double>(source.height) - 1.0;
  const std::uint32_t last_x = source.width - 1;
  const std::uint32_t last_y = source.height - 1;
  const double u_scale = static_cast<double>(out.width) - 1.0;
  const double v_scale = static_cast<double>(out.height) - 1.0;
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    const double v = static_cast<double>(oy) / v_scale;
    const double bv = hg.b * v;
    const double ev = hg.e * v;
    const double hv = hg.h * v;
    std::uint8_t* dst = out.row(oy);
    for (std::uint32_t ox = 0; ox < out.width; ++ox, dst += 4) {
      const double u = static_cast<double>(ox) / u_scale;
      const double den = hg.g * u + hv + 1.0;
      const double x = clamp_coordinate((hg.a * u + bv + hg.c) / den, max_x);
      const double y = clamp_coordinate((hg.d * u + ev + hg.f) / den, max_y);
      if constexpr (kSampling == RipSampling::kNearest) {
        const std::uint8_t* s = source.at(nearest_index(x), nearest_index(y));
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
        dst[3] = s[3];
      } else {
        // x and y are not negative here, so truncation is the floor.
        const auto x0 = static_cast<std::uint32_t>(x);
        const auto y0 = static_cast<std::uint32_t>(y);
        const std::uint32_t x1 = x0 < last_x ? x0 + 1 : last_x;
        const std::uint32_t y1 = y0 < last_y ? y0 + 1 : last_y;
        const double fx = x - static_cast<double>(x0);
        const double fy = y - static_cast<double>(y0);
        const double gx = 1.0 - fx;
        const double gy = 1.0 - fy;
        const std::uint8_t* p00 = source.at(x0, y0);
        const std::uint8_t* p10 = source.at(x1, y0);
        const std::uint8_t* p01 = source.at(x0, y1);
        const std::uint8_t* p11 = source.at(x1, y1);
        for (int ch = 0; ch < 4; ++ch) {
          const double top = static_cast<double>(p00[ch]) * gx + static_cast<double>(p10[ch]) * fx;
          const double bottom =
              static_cast<double>(p01[ch]) * gx + static_cast<double>(p11[ch]) * fx;
          dst[ch] = to_u8_inline(top * gy + bottom * fy);
        }
      }
    }
  }
}

}  // namespace

Rgba8Image rip_resample(std::uint32_t width, std::uint32_t height, const Homography& homography,
                        const Rgba8Image& source, RipSampling sampling) {
  Rgba8Image out = Rgba8Image::uninitialized(width, height);
  if (sampling == RipSampling::kNearest) {
    resample_into<RipSampling::kNearest>(out, homography, source);
  } else {
    resample_into<RipSampling::kBilinear>(out, homography, source);
  }
  return out;
}

Result<Rgba8Image> rip_texture(const Rgba8Image& source, const RequestOptions& options) {
  Result<Quad> quad = read_quad(source, options);
  if (!quad) return quad.failure();
  if (Status corners = check_corners(source, *quad); !corners) return corners.failure();
  auto size = read_output_size(options, *quad);
  if (!size) return size.failure();
  Result<Homography> homography = solve_homography(*quad);
  if (!homography) return homography.failure();
  const RipSampling sampling = text_option(options, "sampling", "bilinear") == "nearest"
                                   ? RipSampling::kNearest
                                   : RipSampling::kBilinear;
  return rip_resample(size->first, size->second, *homography, source, sampling);
}

}  // namespace morvane
