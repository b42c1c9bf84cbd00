#pragma once
// The seeded search for the least visible cut of a tile, and the cyclic roll that moves it to the
// tile's edges.

#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane {

struct SeamCut {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
};

// Sixteen trials proposed from the seed in unsigned 32-bit arithmetic; each costs the colour
// distances of 64 sampled pixel pairs across its cut on the processed axes. The cheapest trial
// wins; ties go to the earlier one.
SeamCut find_seam_cut(const Rgba8Image& image, std::uint32_t seed, bool along_x, bool along_y);

// A new image whose pixel (x, y) is the source's ((x + dx) mod width, (y + dy) mod height).
Rgba8Image roll_image(const Rgba8Image& image, std::uint32_t dx, std::uint32_t dy);

}  // namespace morvane
