#include "image/compose.hpp"

#include <algorithm>
#include <cstring>

#include "base/rounding.hpp"

namespace morvane {

Rgba8Image copy_rect(const Rgba8Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height) {
  // Callers pass a rectangle inside src; any part that is not stays (0, 0, 0, 0) rather than
  // reading outside the image.
  Rgba8Image out = Rgba8Image::blank(width, height);
  if (x >= src.width || y >= src.height) return out;
  const std::uint32_t w = std::min(width, src.width - x);
  const std::uint32_t h = std::min(height, src.height - y);
  for (std::uint32_t r = 0; r < h; ++r) {
    std::memcpy(out.row(r), src.at(x, y + r), std::size_t{w} * 4);
  }
  return out;
}

namespace {

// Non-premultiplied source-over of one pixel, in doubles: alpha a = as + ad (1 - as), colour
// (cs as + cd ad (1 - as)) / a, each rounded half away from zero. An opaque source replaces the
// pixel and a fully transparent one leaves it as it is.
inline void blend_pixel(std::uint8_t* d, const std::uint8_t* s) {
  const std::uint8_t sa = s[3];
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  if (sa == 0) return;
  const double as = sa / 255.0;
  const double ad = d[3] / 255.0;
  const double rest = ad * (1.0 - as);
  const double a = as + rest;
  for (int c = 0; c < 3; ++c) d[c] = to_u8((s[c] * as + d[c] * rest) / a);
  d[3] = to_u8(a * 255.0);
}

}  // namespace

void draw_over(Rgba8Image& dst, const Rgba8Image& src, std::int64_t x, std::int64_t y) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + src.width, dst.width);
  const std::int64_t y1 = std::min<std::int64_t>(y + src.height, dst.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t row = y0; row < y1; ++row) {
    std::uint8_t* d = dst.at(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(row));
    const std::uint8_t* s =
        src.at(static_cast<std::uint32_t>(x0 - x), static_cast<std::uint32_t>(row - y));
    std::int64_t col = x0;
    // Runs of four opaque source pixels are copied whole.
    for (; col + 4 <= x1; col += 4, d += 16, s += 16) {
      if ((s[3] & s[7] & s[11] & s[15]) == 255) {
        std::memcpy(d, s, 16);
      } else {
        for (int k = 0; k < 16; k += 4) blend_pixel(d + k, s + k);
      }
    }
    for (; col < x1; ++col, d += 4, s += 4) blend_pixel(d, s);
  }
}

}  // namespace morvane
