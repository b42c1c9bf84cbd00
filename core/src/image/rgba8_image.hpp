#pragma once
// The engine's one image type: 8-bit RGBA, not premultiplied, rows from the top, no row gap.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/pixel_buffer.hpp"

namespace morvane {

struct Rgba8Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBuffer pixels;  // width * height * 4 bytes

  // An image of the given size whose pixels are left for the caller to write. The caller has
  // checked the size (check_dimensions), so the product cannot overflow.
  static Rgba8Image uninitialized(std::uint32_t w, std::uint32_t h) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    return img;
  }

  // An image with every pixel (0, 0, 0, 0).
  static Rgba8Image blank(std::uint32_t w, std::uint32_t h) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    return img;
  }

  std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
  std::size_t pixel_count() const { return static_cast<std::size_t>(width) * height; }
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * stride(); }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * stride(); }
  std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return row(y) + std::size_t{x} * 4; }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return row(y) + std::size_t{x} * 4;
  }
  std::span<const std::uint8_t> bytes() const { return {pixels.data(), pixels.size()}; }
};

// True when at least one pixel's alpha is not 255; stops at the first such block.
inline bool has_transparency(const Rgba8Image& image) {
  const std::uint8_t* p = image.pixels.data();
  const std::size_t n = image.pixel_count();
  constexpr std::size_t kBlock = 256;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint8_t all = 0xFF;
    for (std::size_t k = 0; k < kBlock; ++k) all &= p[(i + k) * 4 + 3];
    if (all != 0xFF) return true;
  }
  for (; i < n; ++i) {
    if (p[i * 4 + 3] != 0xFF) return true;
  }
  return false;
}

}  // namespace morvane
