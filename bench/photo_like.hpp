#pragma once
// The benchmarks' photo-like texture: smooth value noise at three scales, sensor-like grain and
// soft transparency in places. The same every run.

#include <algorithm>
#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane::bench {

inline std::uint32_t photo_hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Smooth value noise in 0 ... 1 with cells of `cell` pixels.
inline double value_noise(std::uint32_t x, std::uint32_t y, std::uint32_t cell,
                          std::uint32_t seed) {
  const std::uint32_t cx = x / cell, cy = y / cell;
  const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](std::uint32_t i, std::uint32_t j) {
    return (photo_hash(i, j, seed) & 0xFFFF) / 65535.0;
  };
  const double top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
  const double bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
  return top + (bottom - top) * sy;
}

inline std::uint8_t clamp_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

inline Rgba8Image photo_like_image(std::uint32_t side) {
  Rgba8Image img = Rgba8Image::uninitialized(side, side);
  for (std::uint32_t y = 0; y < side; ++y) {
    std::uint8_t* p = img.row(y);
    for (std::uint32_t x = 0; x < side; ++x, p += 4) {
      const double large = value_noise(x, y, 512, 1);
      const double mid = value_noise(x, y, 64, 2);
      const double fine = value_noise(x, y, 8, 3);
      const double grain = static_cast<int>(photo_hash(x, y, 4) & 15) - 7.5;
      p[0] = clamp_byte(40 + 160 * large + 40 * mid + 10 * fine + grain);
      p[1] = clamp_byte(30 + 120 * mid + 70 * large + 15 * fine + grain);
      p[2] = clamp_byte(60 + 100 * (1 - large) + 50 * fine + grain);
      p[3] = clamp_byte(4 * 255 * value_noise(x, y, 700, 5) - 300);
    }
  }
  return img;
}

}  // namespace morvane::bench
