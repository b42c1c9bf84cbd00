#pragma once
// Compositing of Rgba8Images: rectangle copy and source-over drawing.

#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane {

// The rectangle (x, y, width, height) of src, which must lie inside it.
Rgba8Image copy_rect(const Rgba8Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height);

// Draws src onto dst with its top-left corner at (x, y), source-over alpha compositing; the parts
// outside dst are clipped.
void draw_over(Rgba8Image& dst, const Rgba8Image& src, std::int64_t x, std::int64_t y);

}  // namespace morvane
