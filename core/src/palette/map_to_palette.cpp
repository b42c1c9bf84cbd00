#include "palette/map_to_palette.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "lib/rounding.hpp"
#include "palette/dither_kernel.hpp"

namespace morvane {

namespace {

// Cell → palette position, one search per cell. The key is its own index, so the map is a flat
// table of 32,768 entries.
class RemapCache {
 public:
  static constexpr std::uint16_t kEmpty = 0xFFFF;
  RemapCache() : slots_(kCellCount, kEmpty) {}
  std::uint16_t& operator[](std::uint16_t key) { return slots_[key]; }

 private:
  std::vector<std::uint16_t> slots_;
};

// The palette's rounded bytes, as written to the result.
struct PaletteBytes {
  std::vector<std::array<std::uint8_t, 3>> colors;
  explicit PaletteBytes(const Palette& palette) {
    colors.reserve(palette.size());
    for (const PaletteColor& c : palette)
      colors.push_back({to_u8(c.red), to_u8(c.green), to_u8(c.blue)});
  }
};

// Three rows of colour error, one slot per image row modulo 3. Each row carries kKernelReach
// spare entries on either side: taps that fall beyond the left or right edge land there and are
// never read, so error never wraps around a side. A slot is zeroed when its row is finished.
class ErrorRows {
 public:
  explicit ErrorRows(std::uint32_t width)
      : stride_((static_cast<std::size_t>(width) + 2 * kKernelReach) * 3),
        data_(stride_ * 3, 0.0) {}

  // The entry of column 0 in the slot of image row y.
  double* row(std::size_t y) { return data_.data() + (y % 3) * stride_ + kKernelReach * 3; }
  void clear(std::size_t y) {
    double* begin = data_.data() + (y % 3) * stride_;
    std::fill(begin, begin + stride_, 0.0);
  }

 private:
  std::size_t stride_;
  std::vector<double> data_;
};

void map_direct(const Rgba8Image& image, const Palette& palette, const PaletteBytes& bytes,
                std::uint8_t alpha_threshold, Rgba8Image& out) {
  RemapCache cache;
  const std::uint8_t* src = image.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  const std::size_t count = image.pixel_count();
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
    if (src[3] < alpha_threshold) {
      dst[0] = dst[1] = dst[2] = dst[3] = 0;
      continue;
    }
    std::uint16_t& slot = cache[cell_key(src[0], src[1], src[2])];
    if (slot == RemapCache::kEmpty) {
      slot = static_cast<std::uint16_t>(nearest_palette_index(palette, src[0], src[1], src[2]));
    }
    const auto& c = bytes.colors[slot];
    dst[0] = c[0];
    dst[1] = c[1];
    dst[2] = c[2];
    dst[3] = src[3];
  }
}

// The kernel is a template argument so that its taps unroll into constant offsets and weights.
template <const auto& Taps>
void map_diffused(const Rgba8Image& image, const Palette& palette, const PaletteBytes& bytes,
                  std::uint8_t alpha_threshold, Rgba8Image& out) {
  RemapCache cache;
  ErrorRows errors(image.width);
  const std::size_t width = image.width;
  for (std::size_t y = 0; y < image.height; ++y) {
    // Rows below the last one are never read, so taps aimed there need no test either.
    double* below[3] = {errors.row(y), errors.row(y + 1), errors.row(y + 2)};
    const double* current = below[0];
    const std::uint8_t* src = image.row(static_cast<std::uint32_t>(y));
    std::uint8_t* dst = out.row(static_cast<std::uint32_t>(y));
    for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
      if (src[3] < alpha_threshold) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      const double* e = current + x * 3;
      const double red = clamp_double(static_cast<double>(src[0]) + e[0], 0.0, 255.0);
      const double green = clamp_double(static_cast<double>(src[1]) + e[1], 0.0, 255.0);
      const double blue = clamp_double(static_cast<double>(src[2]) + e[2], 0.0, 255.0);

      std::uint16_t& slot = cache[cell_key(red, green, blue)];
      if (slot == RemapCache::kEmpty) {
        slot = static_cast<std::uint16_t>(nearest_palette_index(palette, red, green, blue));
      }
      const auto& c = bytes.colors[slot];
      dst[0] = c[0];
      dst[1] = c[1];
      dst[2] = c[2];
      dst[3] = src[3];

      const PaletteColor& chosen = palette[slot];
      const double er = red - chosen.red;
      const double eg = green - chosen.green;
      const double eb = blue - chosen.blue;
      for (const DitherTap& tap : Taps) {
        double* target = below[tap.row] + (static_cast<std::ptrdiff_t>(x) + tap.column) * 3;
        target[0] += tap.weight * er;
        target[1] += tap.weight * eg;
        target[2] += tap.weight * eb;
      }
    }
    errors.clear(y);
  }
}

}  // namespace

std::uint32_t nearest_palette_index(const Palette& palette, double red, double green, double blue) {
  std::uint32_t best_index = 0;
  double best = squared_distance(red, green, blue, palette[0]);
  for (std::size_t i = 1; i < palette.size(); ++i) {
    double d = squared_distance(red, green, blue, palette[i]);
    if (d < best) {
      best = d;
      best_index = static_cast<std::uint32_t>(i);
    }
  }
  return best_index;
}

Rgba8Image map_to_palette(const Rgba8Image& image, const Palette& palette,
                          std::uint8_t alpha_threshold, std::uint32_t dither_level) {
  Rgba8Image out = Rgba8Image::uninitialized(image.width, image.height);
  const PaletteBytes bytes(palette);
  switch (dither_level) {
    case 1:
      map_diffused<kernels::kFloydSteinberg>(image, palette, bytes, alpha_threshold, out);
      break;
    case 2:
      map_diffused<kernels::kFalseFloydSteinberg>(image, palette, bytes, alpha_threshold, out);
      break;
    case 3:
      map_diffused<kernels::kStucki>(image, palette, bytes, alpha_threshold, out);
      break;
    case 4:
      map_diffused<kernels::kAtkinson>(image, palette, bytes, alpha_threshold, out);
      break;
    case 5:
      map_diffused<kernels::kJarvis>(image, palette, bytes, alpha_threshold, out);
      break;
    case 6:
      map_diffused<kernels::kBurkes>(image, palette, bytes, alpha_threshold, out);
      break;
    case 7:
      map_diffused<kernels::kSierra>(image, palette, bytes, alpha_threshold, out);
      break;
    case 8:
      map_diffused<kernels::kSierraLite>(image, palette, bytes, alpha_threshold, out);
      break;
    default:
      map_direct(image, palette, bytes, alpha_threshold, out);
      break;
  }
  return out;
}

}  // namespace morvane
