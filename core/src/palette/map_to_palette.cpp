#include "palette/map_to_palette.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/rounding.hpp"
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

struct Rgb {
  double r, g, b;
};

// Clamps to 0 ... 255 without a branch (minsd / maxsd), the same value as clamp_double.
inline double clamp_channel(double v) {
  return std::min(std::max(v, 0.0), 255.0);
}

inline Rgb load_rgb(const double* p) {
  return {p[0], p[1], p[2]};
}

inline Rgb add_share(Rgb to, double weight, const Rgb& error) {
  return {to.r + weight * error.r, to.g + weight * error.g, to.b + weight * error.b};
}

// Taps on the current row come first in every kernel: (0, +1), then (0, +2) when it has one.
template <const auto& kTaps>
constexpr std::size_t row_taps() {
  std::size_t n = 0;
  while (n < kTaps.size() && kTaps[n].row == 0) ++n;
  return n;
}

// The kernel is a template argument so that its taps unroll into constant offsets and weights.
//
// The shares a pixel sends along its own row stay in registers: `next` is the error gathered so
// far for the pixel to the right and `after` for the one after it. Rows above have finished adding
// to those entries before the row starts, so loading an entry and then adding the shares of the
// pixels on its left in scan order is the same sum, in the same order, as adding into memory.
template <const auto& kTaps>
void map_diffused(const Rgba8Image& image, const Palette& palette, const PaletteBytes& bytes,
                  std::uint8_t alpha_threshold, Rgba8Image& out) {
  constexpr std::size_t kRowTaps = row_taps<kTaps>();
  static_assert(kRowTaps >= 1 && kRowTaps <= 2 && kTaps[0].column == 1 &&
                (kRowTaps == 1 || kTaps[1].column == 2));
  constexpr double kRight = kTaps[0].weight;
  constexpr double kRightTwo = kRowTaps == 2 ? kTaps[1].weight : 0.0;

  RemapCache cache;
  ErrorRows errors(image.width);
  const std::size_t width = image.width;
  for (std::size_t y = 0; y < image.height; ++y) {
    // Rows below the last one are never read, so taps aimed there need no test either. Entries
    // one and two past the row's end are spare entries.
    double* below[3] = {errors.row(y), errors.row(y + 1), errors.row(y + 2)};
    const double* current = below[0];
    const std::uint8_t* src = image.row(static_cast<std::uint32_t>(y));
    std::uint8_t* dst = out.row(static_cast<std::uint32_t>(y));
    Rgb next = load_rgb(current);
    Rgb after = load_rgb(current + 3);
    for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const Rgb e = next;
      next = after;
      after = load_rgb(current + (x + 2) * 3);
      if (src[3] < alpha_threshold) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      const double red = clamp_channel(static_cast<double>(src[0]) + e.r);
      const double green = clamp_channel(static_cast<double>(src[1]) + e.g);
      const double blue = clamp_channel(static_cast<double>(src[2]) + e.b);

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
      const Rgb error = {red - chosen.red, green - chosen.green, blue - chosen.blue};
      next = add_share(next, kRight, error);
      if constexpr (kRowTaps == 2) after = add_share(after, kRightTwo, error);
      for (std::size_t t = kRowTaps; t < kTaps.size(); ++t) {
        const DitherTap& tap = kTaps[t];
        double* target = below[tap.row] + (static_cast<std::ptrdiff_t>(x) + tap.column) * 3;
        target[0] += tap.weight * error.r;
        target[1] += tap.weight * error.g;
        target[2] += tap.weight * error.b;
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
