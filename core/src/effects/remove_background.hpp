#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// One colour as its four bytes R, G, B, A.
using RgbaColor = std::array<std::uint8_t, 4>;

Result<Rgba8Image> run_remove_background(const Rgba8Image& source, const RequestOptions& options);

// The largest of start and the colour distance of every ordered pair (a, b), a from the first
// list and b from the second (each colour also with itself).
double max_sample_distance(std::span<const RgbaColor> first, std::span<const RgbaColor> second,
                           double start);

}  // namespace morvane
