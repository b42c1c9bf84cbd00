#pragma once
// Turning an input file into an Rgba8Image, within the engine's size limits.

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "base/pixel_buffer.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// read_image_file, then decode_image_file.
Result<Rgba8Image> load_image(const std::filesystem::path& path);

// The input file's bytes, after the path and file checks (NUL in the path, not a regular file,
// over the input size limit).
Result<PixelBuffer> read_image_file(const std::filesystem::path& path);

// The image in a file's bytes: SVG by the path's extension, uncompressed DDS, else the codecs.
Result<Rgba8Image> decode_image_file(std::span<const std::uint8_t> bytes,
                                     const std::filesystem::path& path);

// Whether decode_image_file hands these bytes to the PNG decoder.
bool decodes_as_png(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

// Reads only as much of the file as its header needs.
Result<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(
    const std::filesystem::path& path);

struct DdsMasks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The masks at offsets 92, 96, 100 and 104 of a DDS file of at least 108 bytes.
DdsMasks read_dds_masks(std::span<const std::uint8_t> dds);

}  // namespace morvane
