#pragma once
// The size check every new image passes before its pixels are made.

#include <cstdint>

#include "base/result.hpp"

namespace morvane {

// Succeeds when 1 <= width, height <= 16384 and width * height <= 67,108,864; otherwise
// "Image dimensions exceed safety limits".
Status check_dimensions(std::uint32_t width, std::uint32_t height);

}  // namespace morvane
