#include "effects/repeat_search.hpp"

#include <algorithm>

#include "effects/color_distance.hpp"

namespace morvane {

namespace {
constexpr std::uint32_t kGrid = 24;
constexpr std::uint32_t kMaxPeriod = 256;
constexpr double kRepeatThreshold = 0.015;
}  // namespace

std::optional<std::uint32_t> find_repeat_offset(const Rgba8Image& image, Axis axis) {
  const bool along_x = axis == Axis::X;
  const std::uint32_t n = along_x ? image.width : image.height;
  const std::uint32_t m = along_x ? image.height : image.width;
  const std::uint32_t gmax = std::min(std::max(n / 2, 1u), kMaxPeriod);
  for (std::uint32_t g = 2; g <= gmax; ++g) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < kGrid; ++i) {
      const std::uint32_t a = i * (n - g) / kGrid;
      for (std::uint32_t k = 0; k < kGrid; ++k) {
        const std::uint32_t b = k * m / kGrid;
        sum += along_x ? color_distance(image.at(a, b), image.at(a + g, b))
                       : color_distance(image.at(b, a), image.at(b, a + g));
      }
    }
    if (sum / static_cast<double>(kGrid * kGrid) < kRepeatThreshold) return g;
  }
  return std::nullopt;
}

}  // namespace morvane
