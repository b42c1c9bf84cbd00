#include "codecs/load_image.hpp"

#include "lib/limits.hpp"
#include "lib/not_available.hpp"

namespace morvane {

Status check_dimensions(std::uint32_t width, std::uint32_t height) {
  if (width < 1 || height < 1 || width > limits::MAX_IMAGE_SIDE ||
      height > limits::MAX_IMAGE_SIDE ||
      std::uint64_t{width} * std::uint64_t{height} > limits::MAX_IMAGE_PIXELS) {
    return fail("Image dimensions exceed safety limits");
  }
  return {};
}

Result<Rgba8Image> load_image(const std::filesystem::path&) {
  return fail("Image loading is not available in this build");
}

Result<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(
    const std::filesystem::path&) {
  return fail("Image loading is not available in this build");
}

DdsMasks read_dds_masks(std::span<const std::uint8_t> dds) {
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{dds[at]} | std::uint32_t{dds[at + 1]} << 8 |
           std::uint32_t{dds[at + 2]} << 16 | std::uint32_t{dds[at + 3]} << 24;
  };
  return {u32(92), u32(96), u32(100), u32(104)};
}

}  // namespace morvane
