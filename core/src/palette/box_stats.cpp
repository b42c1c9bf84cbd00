#include "palette/box_stats.hpp"

#include <algorithm>

namespace morvane {

BoxStats compute_box_stats(std::span<const ColorBin> bins) {
  BoxStats stats;
  double total = 0.0;
  double sum[3] = {0.0, 0.0, 0.0};
  for (const ColorBin& bin : bins) {
    total += bin.count;
    sum[0] += bin.red * bin.count;
    sum[1] += bin.green * bin.count;
    sum[2] += bin.blue * bin.count;
  }
  const double divisor = std::max(total, 1.0);
  for (int c = 0; c < 3; ++c) stats.mean[c] = sum[c] / divisor;

  double spread[3] = {0.0, 0.0, 0.0};
  for (const ColorBin& bin : bins) {
    double dr = bin.red - stats.mean[0];
    double dg = bin.green - stats.mean[1];
    double db = bin.blue - stats.mean[2];
    spread[0] += bin.count * (dr * dr);
    spread[1] += bin.count * (dg * dg);
    spread[2] += bin.count * (db * db);
  }
  for (int c = 0; c < 3; ++c) stats.variance[c] = spread[c] / divisor;
  stats.count = total;
  return stats;
}

}  // namespace morvane
