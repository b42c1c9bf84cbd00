#pragma once
// Colour distance of two pixels: sqrt((dR^2 + dG^2 + dB^2) / 3) / 255 over their bytes, 0 to 1,
// alpha ignored. Pixels are four bytes R, G, B, A.
//
// The distance is a strictly increasing function of the integer sum of squared differences, so
// comparing sums orders pixels exactly as comparing distances does; hot loops compare sums
// against the largest sum whose distance stays within a limit (squared_limit).

#include <cmath>
#include <cstdint>

namespace morvane {

// dR^2 + dG^2 + dB^2 over the bytes, 0 ... 195075.
inline std::int32_t squared_color_difference(const std::uint8_t* p, const std::uint8_t* q) {
  const std::int32_t dr = std::int32_t{p[0]} - q[0];
  const std::int32_t dg = std::int32_t{p[1]} - q[1];
  const std::int32_t db = std::int32_t{p[2]} - q[2];
  return dr * dr + dg * dg + db * db;
}

// The distance that belongs to a sum of squared differences.
inline double distance_of_squared(std::int32_t squared) {
  return std::sqrt(static_cast<double>(squared) / 3.0) / 255.0;
}

inline double color_distance(const std::uint8_t* p, const std::uint8_t* q) {
  return distance_of_squared(squared_color_difference(p, q));
}

// The largest sum of squared differences whose distance is at most limit (inclusive), or -1 when
// even identical colours are farther than limit (limit below 0 or NaN).
inline std::int32_t squared_limit(double limit) {
  constexpr std::int32_t kMaxSquared = 3 * 255 * 255;
  if (!(distance_of_squared(0) <= limit)) return -1;
  std::int32_t lo = 0;  // distance_of_squared(lo) <= limit holds
  std::int32_t hi = kMaxSquared;
  if (distance_of_squared(hi) <= limit) return hi;
  while (hi - lo > 1) {  // distance_of_squared(hi) > limit holds
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (distance_of_squared(mid) <= limit) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace morvane
