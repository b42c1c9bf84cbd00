#pragma once
// The SVG renderer helper's work: librsvg renders a cleaned document onto a cairo image surface
// that is the output image's own buffer, then the pixels are un-premultiplied. Only the helper
// process links this; the loader never renders in its own process.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Renders an already cleaned SVG document at scale 1. Fails with the renderer's text when the
// document cannot be parsed, "Image dimensions exceed safety limits" for a size beyond
// check_dimensions, and "SVG allocation failed" when the canvas cannot be made.
Result<Rgba8Image> render_svg_document(std::span<const std::uint8_t> document);

// Premultiplied BGRA (cairo's ARGB32 on a little-endian machine) to straight RGBA, in place:
// each colour becomes min(255, (c * 255 + a div 2) div a) when a > 0.
void unpremultiply_bgra_to_rgba(std::span<std::uint8_t> pixels);

// The raster side for a resolved document side: rounded half away from zero, a negative value
// taken as 0, then 0 taken as 1 (values too large for 32 bits saturate).
std::uint32_t svg_raster_side(double side);

}  // namespace morvane
