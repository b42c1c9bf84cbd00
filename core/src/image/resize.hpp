#pragma once
// Resampling of Rgba8Images: Lanczos3 and Nearest resize. Callers check target sizes with
// check_dimensions first.

#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane {

enum class ResizeFilter { Nearest, Lanczos3 };

// A new image of width x height (both at least 1) sampled from src (each channel independently,
// no premultiplication, results clamped and rounded).
Rgba8Image resize_image(const Rgba8Image& src, std::uint32_t width, std::uint32_t height,
                        ResizeFilter filter);

}  // namespace morvane
