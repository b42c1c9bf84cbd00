#pragma once
// Small images the tests make themselves: one colour everywhere, pixels listed in row order,
// seeded noise, and reading one pixel back.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/rgba8_image.hpp"

namespace morvane::testing {

using Pixel = std::array<std::uint8_t, 4>;

// Every pixel of a w x h image holds `px`.
inline Rgba8Image filled(std::uint32_t w, std::uint32_t h, Pixel px) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    for (int c = 0; c < 4; ++c) img.pixels[i * 4 + c] = px[c];
  }
  return img;
}

inline Rgba8Image filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b, std::uint8_t a) {
  return filled(w, h, Pixel{r, g, b, a});
}

// A w x h image whose first pixels, in row order, are `pixels`.
inline Rgba8Image image_of(std::uint32_t w, std::uint32_t h, const std::vector<Pixel>& pixels) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (int c = 0; c < 4; ++c) img.pixels[i * 4 + c] = pixels[i][c];
  }
  return img;
}

// Every byte, alpha included, is the low byte of the next std::mt19937 value from `seed`.
inline Rgba8Image noise_image(std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

inline Pixel pixel_at(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace morvane::testing
