#pragma once
// SVG input: cleaned and rendered in the confined renderer helper; this process parses none of it.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Renders SVG data at scale 1. Refuses gzip data ("Compressed SVG is not supported"), a size
// beyond check_dimensions, and a canvas that cannot be made ("SVG allocation failed"); a renderer
// that crashes, breaks a limit or runs out of time gives "Failed to decode SVG: ...".
Result<Rgba8Image> load_svg(std::span<const std::uint8_t> data);

}  // namespace morvane
