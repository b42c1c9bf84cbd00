#pragma once
// The engine's own reader of uncompressed DDS (RGB flag set, 32 bits per pixel, any masks).

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// At least 128 bytes, "DDS " first, and bit 0x40 in the byte at offset 80.
bool is_uncompressed_dds(std::span<const std::uint8_t> data);

// Checks the header's size, then "Only 32-bit uncompressed DDS is supported", then
// "Truncated DDS"; each channel is scaled from its mask's width to 0 ... 255.
Result<Rgba8Image> read_uncompressed_dds(std::span<const std::uint8_t> data);

}  // namespace morvane
