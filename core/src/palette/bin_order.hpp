#pragma once
// Orderings and even picks over bins and sample lists.

#include <cstddef>
#include <span>
#include <vector>

#include "base/rounding.hpp"
#include "palette/palette_types.hpp"

namespace morvane {

// Stable ascending sort by one channel (0 red, 1 green, 2 blue); equal values keep their order.
void sort_bins_by_channel(std::span<ColorBin> bins, int channel);

// Stable sort by count, largest first; equal counts keep their order.
void sort_bins_by_count(std::span<ColorBin> bins);

// n copies of entries of a non-empty list, spread evenly from its first entry to its last: copy i
// is entry round((size − 1) × i ÷ (n − 1)), halves away from zero. n is at least 2.
template <class T>
std::vector<T> pick_evenly(std::span<const T> list, std::size_t n) {
  std::vector<T> picked;
  picked.reserve(n);
  const double last = static_cast<double>(list.size() - 1);
  const double steps = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    double position = round_half_away(last * static_cast<double>(i) / steps);
    picked.push_back(list[static_cast<std::size_t>(position)]);
  }
  return picked;
}

}  // namespace morvane
