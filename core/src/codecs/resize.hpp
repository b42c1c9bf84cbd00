#pragma once
// Resampling and compositing of Rgba8Images: Lanczos3 and Nearest resize, rectangle copy and
// source-over drawing. Callers check target sizes with check_dimensions first.

#include <cstdint>

#include "codecs/rgba8_image.hpp"

namespace morvane {

enum class ResizeFilter { Nearest, Lanczos3 };

// A new image of width x height (both at least 1) sampled from src (each channel independently,
// no premultiplication, results clamped and rounded).
Rgba8Image resize_image(const Rgba8Image& src, std::uint32_t width, std::uint32_t height,
                        ResizeFilter filter);

// The rectangle (x, y, width, height) of src, which must lie inside it.
Rgba8Image copy_rect(const Rgba8Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height);

// Draws src onto dst with its top-left corner at (x, y), source-over alpha compositing; the parts
// outside dst are clipped.
void draw_over(Rgba8Image& dst, const Rgba8Image& src, std::int64_t x, std::int64_t y);

}  // namespace morvane
