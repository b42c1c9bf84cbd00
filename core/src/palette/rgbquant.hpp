#pragma once
// The popularity palette builder: takes the most populous cells' colours, keeping apart those
// that lie too close to colours already taken.

#include <cstddef>
#include <vector>

#include "palette/palette_types.hpp"

namespace morvane {

// Ranks the bins by count (stable) and appends mean colours in five passes of shrinking minimum
// distance (34, then × 0.58 per pass), then a last pass that takes every colour not yet present,
// until the palette holds n colours.
Palette build_rgbquant_palette(std::vector<ColorBin> bins, std::size_t n);

}  // namespace morvane
