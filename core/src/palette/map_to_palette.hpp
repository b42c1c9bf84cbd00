#pragma once
// Maps every pixel to its palette colour, optionally spreading the colour error with a kernel.

#include <cstdint>

#include "image/rgba8_image.hpp"
#include "palette/palette_types.hpp"

namespace morvane {

// Returns an image of the same size in which every pixel whose alpha reaches alpha_threshold is
// the palette colour found for it (rounded half away from zero) with its own alpha, and every
// other pixel is transparent black. Rows are scanned from the top, each from the left. The colour
// looked up is the pixel's colour plus the error diffused to it, clamped to 0 ... 255; the palette
// colour chosen for the first colour met in a cell is used for every later colour in that cell.
// dither_level 0 diffuses nothing; 1 ... 8 pick the kernels of dither_kernel.hpp. The palette
// holds 1 to 256 colours.
Rgba8Image map_to_palette(const Rgba8Image& image, const Palette& palette,
                          std::uint8_t alpha_threshold, std::uint32_t dither_level);

// The position of the palette colour at the smallest squared distance; the lower position on ties.
std::uint32_t nearest_palette_index(const Palette& palette, double red, double green, double blue);

}  // namespace morvane
