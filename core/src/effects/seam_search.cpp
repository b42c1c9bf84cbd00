#include "effects/seam_search.hpp"

#include <algorithm>
#include <cstring>

#include "effects/color_distance.hpp"

namespace morvane {

namespace {
constexpr std::uint32_t kTrials = 16;
constexpr std::uint32_t kSamples = 64;
}  // namespace

SeamCut find_seam_cut(const Rgba8Image& image, std::uint32_t seed, bool along_x, bool along_y) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  SeamCut best;
  double best_cost = 0.0;
  for (std::uint32_t k = 0; k < kTrials; ++k) {
    // Unsigned 32-bit arithmetic, wrapping modulo 2^32.
    const std::uint32_t cx = (seed * 1664525u + k * 1013904223u) % w;
    const std::uint32_t cy = (seed + k * 7919u) % h;
    double cost = 0.0;
    for (std::uint32_t j = 0; j < kSamples; ++j) {
      if (along_x) {
        const std::uint32_t row = (cy + j * h / kSamples) % h;
        cost += color_distance(image.at(cx, row), image.at((cx + w - 1) % w, row));
      }
      if (along_y) {
        const std::uint32_t column = (cx + j * w / kSamples) % w;
        cost += color_distance(image.at(column, cy), image.at(column, (cy + h - 1) % h));
      }
    }
    if (k == 0 || cost < best_cost) {
      best_cost = cost;
      best = {cx, cy};
    }
  }
  return best;
}

Rgba8Image roll_image(const Rgba8Image& image, std::uint32_t dx, std::uint32_t dy) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  dx %= w;
  dy %= h;
  Rgba8Image out = Rgba8Image::uninitialized(w, h);
  const std::size_t head = std::size_t{w - dx} * 4;  // source columns dx ... w - 1
  const std::size_t tail = std::size_t{dx} * 4;      // source columns 0 ... dx - 1
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = image.row((y + dy) % h);
    std::uint8_t* dst = out.row(y);
    std::memcpy(dst, src + tail, head);
    std::memcpy(dst + head, src, tail);
  }
  return out;
}

}  // namespace morvane
