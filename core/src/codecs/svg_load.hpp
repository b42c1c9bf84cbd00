#pragma once
// SVG input: the sanitising layer, then librsvg rendering onto a cairo image surface that is the
// output image's own buffer, then un-premultiplication.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "codecs/rgba8_image.hpp"

namespace morvane {

// Renders SVG data at scale 1. Refuses gzip data ("Compressed SVG is not supported"), a size
// beyond check_dimensions, and a canvas that cannot be made ("SVG allocation failed").
Result<Rgba8Image> load_svg(std::span<const std::uint8_t> data);

// Premultiplied BGRA (cairo's ARGB32 on a little-endian machine) to straight RGBA, in place:
// each colour becomes min(255, (c * 255 + a div 2) div a) when a > 0.
void unpremultiply_bgra_to_rgba(std::span<std::uint8_t> pixels);

// The raster side for a resolved document side: rounded half away from zero, a negative value
// taken as 0, then 0 taken as 1 (values too large for 32 bits saturate).
std::uint32_t svg_raster_side(double side);

}  // namespace morvane
