#pragma once
// The self-organising palette builder: a one-dimensional network of n neurons trained on a grid
// of samples of the image.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/rgba8_image.hpp"
#include "palette/palette_types.hpp"

namespace morvane {

// The pixels at every step-th column of every step-th row (step = ⌊√(pixels ÷ 2048)⌋, at least
// 1) whose alpha reaches the threshold, rows from the top, as colours of three doubles.
std::vector<PaletteColor> sample_image(const Rgba8Image& image, std::uint8_t alpha_threshold);

// Trains n neurons (evenly picked samples to start) over eight epochs of shrinking radius and
// rate; the palette is the network in neuron order. Nothing when no pixel is sampled.
std::optional<Palette> build_neuquant_palette(const Rgba8Image& image, std::uint8_t alpha_threshold,
                                              std::size_t n);

}  // namespace morvane
