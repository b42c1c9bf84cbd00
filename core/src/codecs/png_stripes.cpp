#include "codecs/png_stripes.hpp"

#include <algorithm>

namespace morvane {

namespace {

// Enough stripes for every core, while each stripe's fresh start (it cannot refer back to the
// stripe before) costs little beside its size.
constexpr std::size_t kMinStripeBytes = std::size_t{256} << 10;
constexpr std::uint64_t kStripes = 32;
constexpr std::size_t kMaxStripeBytes = std::size_t{8} << 20;

}  // namespace

std::vector<PngStripe> plan_png_stripes(std::uint32_t height, std::size_t filtered_row,
                                        std::uint32_t wanted) {
  std::uint64_t count = wanted;
  if (count == 0) {
    const std::uint64_t total = std::uint64_t{height} * filtered_row;
    count = std::max(std::min(kStripes, (total + kMinStripeBytes - 1) / kMinStripeBytes),
                     (total + kMaxStripeBytes - 1) / kMaxStripeBytes);
  }
  count = std::clamp<std::uint64_t>(count, 1, std::max<std::uint32_t>(height, 1));
  const std::uint64_t rows = (height + count - 1) / count;
  std::vector<PngStripe> stripes;
  for (std::uint64_t y = 0; y < height; y += rows) {
    stripes.push_back({static_cast<std::uint32_t>(y),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(y + rows, height))});
  }
  return stripes;
}

}  // namespace morvane
