#include "palette/wuquant.hpp"

#include <utility>

#include "palette/bin_order.hpp"
#include "palette/box_stats.hpp"

namespace morvane {

namespace {

struct Box {
  std::vector<ColorBin> bins;
  BoxStats stats;
};

Box make_box(std::vector<ColorBin> bins) {
  Box box{std::move(bins), {}};
  box.stats = compute_box_stats(box.bins);
  return box;
}

// The channel of largest variance: green wins over red on equality, and blue over the larger of
// the two.
int split_channel(const BoxStats& stats) {
  const double* v = stats.variance;
  int channel = v[1] >= v[0] ? 1 : 0;
  double larger = v[1] >= v[0] ? v[1] : v[0];
  return v[2] >= larger ? 2 : channel;
}

// The smallest k in 1 ... size − 1 at which the first k counts reach half the total; 1 when the
// last bin alone holds more than half.
std::size_t split_point(const std::vector<ColorBin>& bins, double total) {
  const double half = total * 0.5;
  double running = 0.0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    running += bins[k - 1].count;
    if (running >= half) return k;
  }
  return 1;
}

}  // namespace

Palette build_wuquant_palette(std::vector<ColorBin> bins, std::size_t n) {
  std::vector<Box> boxes;
  boxes.reserve(n);
  boxes.push_back(make_box(std::move(bins)));

  while (boxes.size() < n) {
    // Statistics are kept with each box: they change only for the two halves of a split.
    Box* chosen = nullptr;
    double best = 0.0;
    for (Box& box : boxes) {
      if (box.bins.size() < 2) continue;
      const BoxStats& s = box.stats;
      double score = s.count * ((s.variance[0] + s.variance[1]) + s.variance[2]);
      if (chosen == nullptr || score >= best) {
        chosen = &box;
        best = score;
      }
    }
    if (chosen == nullptr) break;

    sort_bins_by_channel(chosen->bins, split_channel(chosen->stats));
    std::size_t k = split_point(chosen->bins, chosen->stats.count);
    std::vector<ColorBin> tail(chosen->bins.begin() + static_cast<std::ptrdiff_t>(k),
                               chosen->bins.end());
    chosen->bins.resize(k);
    chosen->stats = compute_box_stats(chosen->bins);
    boxes.push_back(make_box(std::move(tail)));  // capacity n: `chosen` is not used after this
  }

  Palette palette;
  palette.reserve(boxes.size());
  for (const Box& box : boxes) {
    palette.push_back({box.stats.mean[0], box.stats.mean[1], box.stats.mean[2]});
  }
  return palette;
}

}  // namespace morvane
