#pragma once
// The codec layer's decoders and header readers, one file per format. Every decoder tests the
// header's size against its limits and check_dimensions before it makes the output image, then
// decodes into it (8-bit RGBA: grey spread, missing alpha 255, 16-bit samples to the nearest 8-bit
// value, float samples clamped to 0 ... 1, x 255, rounded half away from zero).

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"
#include "codecs/byte_source.hpp"
#include "codecs/decode_limits.hpp"
#include "codecs/image_format.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// A size read from a header alone.
struct ImageHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Result<ImageHeader> read_png_header(ByteSource& source);
Result<ImageHeader> read_jpeg_header(ByteSource& source);
Result<ImageHeader> read_webp_header(ByteSource& source);
Result<ImageHeader> read_tga_header(ByteSource& source);
Result<ImageHeader> read_dds_header(ByteSource& source);  // block-compressed DDS
Result<ImageHeader> read_exr_header(ByteSource& source);

// The header reader of `format`; formats that are not decoded fail with the not-supported text.
Result<ImageHeader> read_image_header(ImageFormat format, ByteSource& source);

Result<Rgba8Image> decode_png(std::span<const std::uint8_t> data, const DecodeLimits& limits);
Result<Rgba8Image> decode_jpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits);
Result<Rgba8Image> decode_webp(std::span<const std::uint8_t> data, const DecodeLimits& limits);
Result<Rgba8Image> decode_tga(std::span<const std::uint8_t> data, const DecodeLimits& limits);
Result<Rgba8Image> decode_dds_blocks(std::span<const std::uint8_t> data,
                                     const DecodeLimits& limits);
Result<Rgba8Image> decode_exr(std::span<const std::uint8_t> data, const DecodeLimits& limits);

// Detects the format (content, then the path's extension) and decodes with its decoder.
Result<Rgba8Image> decode_with_codecs(std::span<const std::uint8_t> data,
                                      const std::filesystem::path& path,
                                      const DecodeLimits& limits);

}  // namespace morvane
