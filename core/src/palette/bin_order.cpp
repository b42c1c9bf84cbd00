#include "palette/bin_order.hpp"

#include <algorithm>

namespace morvane {

void sort_bins_by_channel(std::span<ColorBin> bins, int channel) {
  switch (channel) {
    case 0:
      std::stable_sort(bins.begin(), bins.end(),
                       [](const ColorBin& a, const ColorBin& b) { return a.red < b.red; });
      break;
    case 1:
      std::stable_sort(bins.begin(), bins.end(),
                       [](const ColorBin& a, const ColorBin& b) { return a.green < b.green; });
      break;
    default:
      std::stable_sort(bins.begin(), bins.end(),
                       [](const ColorBin& a, const ColorBin& b) { return a.blue < b.blue; });
      break;
  }
}

void sort_bins_by_count(std::span<ColorBin> bins) {
  std::stable_sort(bins.begin(), bins.end(),
                   [](const ColorBin& a, const ColorBin& b) { return a.count > b.count; });
}

}  // namespace morvane
