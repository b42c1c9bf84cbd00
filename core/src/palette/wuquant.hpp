#pragma once
// The variance-cut palette builder: splits boxes of bins until it has n of them.

#include <cstddef>
#include <vector>

#include "palette/palette_types.hpp"

namespace morvane {

// Starts from one box holding every bin in histogram order and splits the box of largest
// weighted variance (the last one among equals) until there are n boxes or no box holds two
// bins. The palette is the mean colour of each box, in box order.
Palette build_wuquant_palette(std::vector<ColorBin> bins, std::size_t n);

}  // namespace morvane
