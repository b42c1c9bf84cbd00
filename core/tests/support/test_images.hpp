#pragma once
// Small images the tests make themselves: one colour everywhere, pixels listed in row order,
// seeded noise, graded colour with grain and alpha, and reading one pixel back.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "image/rgba8_image.hpp"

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

// Where an image is not opaque.
enum class Alpha { Opaque, Soft, LowerThird, Clear };

// Smooth colour with a little grain, and an alpha of the given kind: Soft runs from clear through
// partial to opaque across the image; LowerThird is opaque above the last third of the rows.
inline Rgba8Image graded(std::uint32_t w, std::uint32_t h, Alpha alpha) {
  Rgba8Image img = noise_image(w, h, w * 131 + h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / w + (p[0] & 7));
      p[1] = static_cast<std::uint8_t>(y * 255 / h + (p[1] & 7));
      p[2] = static_cast<std::uint8_t>((x + y) * 3 + (p[2] & 7));
      const int soft = static_cast<int>((x + 2 * y) * 600 / (w + 2 * h)) - 200;
      switch (alpha) {
        case Alpha::Opaque:
          p[3] = 255;
          break;
        case Alpha::Soft:
          p[3] = static_cast<std::uint8_t>(std::clamp(soft, 0, 255));
          break;
        case Alpha::LowerThird:
          p[3] = y * 3 < h * 2 ? 255 : static_cast<std::uint8_t>(std::clamp(soft, 0, 255));
          break;
        case Alpha::Clear:
          p[3] = 0;
          break;
      }
    }
  }
  return img;
}

inline Pixel pixel_at(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace morvane::testing
