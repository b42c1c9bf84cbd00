#pragma once
// Turning an input file into an Rgba8Image, within the engine's size limits.

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

Result<Rgba8Image> load_image(const std::filesystem::path& path);

// Reads only as much of the file as its header needs.
Result<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(
    const std::filesystem::path& path);

struct DdsMasks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The masks at offsets 92, 96, 100 and 104 of a DDS file of at least 108 bytes.
DdsMasks read_dds_masks(std::span<const std::uint8_t> dds);

}  // namespace morvane
