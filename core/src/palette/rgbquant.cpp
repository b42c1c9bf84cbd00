#include "palette/rgbquant.hpp"

#include "palette/bin_order.hpp"

namespace morvane {

namespace {

// Whether every palette colour lies at a squared distance of at least `limit` (`inclusive`) or
// above it (not inclusive) from the bin. The search stops at the first colour that is too near,
// which gives the same answer as comparing the smallest distance.
bool far_from_all(const Palette& palette, const ColorBin& bin, double limit, bool inclusive) {
  for (const PaletteColor& c : palette) {
    double d = squared_distance(bin.red, bin.green, bin.blue, c);
    if (inclusive ? !(d >= limit) : !(d > limit)) return false;
  }
  return true;
}

}  // namespace

Palette build_rgbquant_palette(std::vector<ColorBin> bins, std::size_t n) {
  if (bins.size() > 1) sort_bins_by_count(bins);

  Palette palette;
  palette.reserve(n);
  // A bin already taken lies at distance 0 from its own colour, so no later pass can take it
  // again; remembering that spares the search.
  std::vector<bool> taken(bins.size(), false);

  auto pass = [&](double limit, bool inclusive) {
    for (std::size_t i = 0; i < bins.size() && palette.size() < n; ++i) {
      if (taken[i]) continue;
      const ColorBin& bin = bins[i];
      if (palette.empty() || far_from_all(palette, bin, limit, inclusive)) {
        palette.push_back({bin.red, bin.green, bin.blue});
        taken[i] = true;
      }
    }
  };

  double t = 34.0;
  for (int p = 0; p < 5; ++p) {
    pass(t * t, true);
    t = t * 0.58;
  }
  pass(0.25, false);
  return palette;
}

}  // namespace morvane
