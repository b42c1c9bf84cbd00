#pragma once
// Procedural images for the benchmarks: painted pixel by pixel in row order, each pixel handed the
// next value of one linear congruential sequence as its grain, so every run sees the same image.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane::bench {

// The next value of x' = x * 1664525 + 1013904223 (mod 2^32).
inline std::uint32_t next_grain(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// A w x h image; `paint(x, y, grain, p)` writes the four bytes at `p`.
template <class Paint>
Rgba8Image procedural_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed, Paint&& paint) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  std::uint32_t state = seed;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* p = img.row(y);
    for (std::uint32_t x = 0; x < w; ++x, p += 4) paint(x, y, next_grain(state), p);
  }
  return img;
}

// Stone-like: smooth bumps with fine grain, opaque. The source of the normal-map and material-map
// benchmarks.
inline Rgba8Image stone_like_image(std::uint32_t w, std::uint32_t h) {
  return procedural_image(
      w, h, 12345, [](std::uint32_t x, std::uint32_t y, std::uint32_t grain, std::uint8_t* p) {
        const double bumps = std::sin(x * 0.021) * std::cos(y * 0.017) + std::sin((x + y) * 0.005);
        const int base = static_cast<int>(128 + 50 * bumps) + static_cast<int>(grain >> 28);
        p[0] = static_cast<std::uint8_t>(base);
        p[1] = static_cast<std::uint8_t>(base - 10);
        p[2] = static_cast<std::uint8_t>(base - 25 + ((x ^ y) & 15));
        p[3] = 255;
      });
}

// Megapixels per second over the run: `pixels` handled in each iteration.
inline void set_megapixel_rate(benchmark::State& state, const char* name, double pixels) {
  state.counters[name] = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate);
}

}  // namespace morvane::bench
