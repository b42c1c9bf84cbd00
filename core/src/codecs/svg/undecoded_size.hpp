#pragma once
// The width and height of the formats that the codecs recognise by content but do not decode
// (GIF, BMP, TIFF, ICO, HDR, PNM, farbfeld, QOI, PCX), read from their headers. The SVG layer
// uses them to keep embedded images over the limits away from the renderer, whose own loaders
// read several of these formats.

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/codec_decoders.hpp"
#include "codecs/image_format.hpp"

namespace morvane {

// The size the header declares, sides above the 32-bit range saturated; nullopt when the header
// cannot be read (truncated or malformed) or the format has no reader here.
std::optional<ImageHeader> undecoded_size(ImageFormat format, std::span<const std::uint8_t> data);

}  // namespace morvane
