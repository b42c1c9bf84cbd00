#pragma once
// Detection of an exact repeat period along one axis of an image.

#include <cstdint>
#include <optional>

#include "image/rgba8_image.hpp"

namespace morvane {

enum class Axis { X, Y };

// The smallest period g in 2 ... min(max(n / 2, 1), 256) (n the axis length) whose mean colour
// distance over a 24 x 24 grid of pixel pairs g apart is below 0.015; nullopt when none is.
std::optional<std::uint32_t> find_repeat_offset(const Rgba8Image& image, Axis axis);

}  // namespace morvane
