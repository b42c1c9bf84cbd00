#pragma once
// The histogram of colour cells that every palette builder starts from.

#include <cstdint>
#include <vector>

#include "image/rgba8_image.hpp"
#include "palette/palette_types.hpp"

namespace morvane {

// One bin per occupied cell, in the order in which each cell's first pixel is met (rows from the
// top, each from the left), holding the mean colour of the cell's pixels and their number. Pixels
// whose alpha is below alpha_threshold are left out; with threshold 0 every pixel counts.
std::vector<ColorBin> build_histogram(const Rgba8Image& image, std::uint8_t alpha_threshold);

}  // namespace morvane
