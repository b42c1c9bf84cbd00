#pragma once
// The engine's one rounding rule: nearest integer, halves away from zero, then clamped to the
// channel range. Pixel arithmetic is done in doubles.

#include <cmath>
#include <cstdint>

namespace morvane {

// std::round rounds halves away from zero.
inline double round_half_away(double v) {
  return std::round(v);
}

// Rounds half away from zero and clamps to 0 ... 255 (NaN gives 0).
inline std::uint8_t to_u8(double v) {
  double r = std::round(v);
  if (!(r > 0.0)) return 0;
  if (r > 255.0) return 255;
  return static_cast<std::uint8_t>(r);
}

inline double clamp_double(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace morvane
