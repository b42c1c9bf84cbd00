#pragma once
// The quantiser's shared vocabulary: colour cells, histogram bins, box statistics and palettes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// The resolved options of the quantize tool.
struct QuantizeOptions {
  std::uint32_t color_count = 256;   // largest palette size, 2 ... 256
  std::uint8_t alpha_threshold = 0;  // a pixel takes part when its alpha reaches this
  std::uint32_t dither_level = 0;    // 0 (none) ... 8, see dither_kernel.hpp
};

// A 15-bit colour cell: the top five bits of red, green and blue (bits 10..14, 5..9, 0..4).
inline constexpr std::size_t kCellCount = 32768;

inline std::uint16_t cell_key(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

// The cell of a colour held in doubles within 0 ... 255: each channel divided by 8, rounded down.
inline std::uint16_t cell_key(double red, double green, double blue) {
  auto level = [](double v) { return static_cast<unsigned>(v * 0.125); };
  return static_cast<std::uint16_t>((level(red) << 10) | (level(green) << 5) | level(blue));
}

// One occupied cell: the mean colour of its pixels and their number.
struct ColorBin {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double count = 0.0;
};

// Count-weighted means and variances of a list of bins, and its total count.
struct BoxStats {
  double mean[3] = {0.0, 0.0, 0.0};
  double variance[3] = {0.0, 0.0, 0.0};
  double count = 0.0;
};

// A palette colour: channels in 0 ... 255, not rounded until a pixel is written.
struct PaletteColor {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;

  bool operator==(const PaletteColor&) const = default;
};

using Palette = std::vector<PaletteColor>;

// Squared distance of two colours: the squared channel differences summed red, green, blue.
inline double squared_distance(double r0, double g0, double b0, const PaletteColor& c) {
  double dr = r0 - c.red;
  double dg = g0 - c.green;
  double db = b0 - c.blue;
  return dr * dr + dg * dg + db * db;
}

}  // namespace morvane
