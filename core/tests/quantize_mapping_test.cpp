#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "image/rgba8_image.hpp"
#include "palette/map_to_palette.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::pixel_at;

using Pixel = std::array<std::uint8_t, 4>;

void set(Rgba8Image& image, std::uint32_t x, std::uint32_t y, Pixel p) {
  std::copy(p.begin(), p.end(), image.at(x, y));
}

// The kernels as their integer weights over a divisor, kept apart from the engine's own table.
struct Tap {
  int row;
  int column;
  int weight;
};
struct Kernel {
  int divisor;
  std::vector<Tap> taps;
};
const Kernel kKernels[9] = {
    {1, {}},
    {16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
    {8, {{0, 1, 3}, {1, 0, 3}, {1, 1, 2}}},
    {42,
     {{0, 1, 8},
      {0, 2, 4},
      {1, -2, 2},
      {1, -1, 4},
      {1, 0, 8},
      {1, 1, 4},
      {1, 2, 2},
      {2, -2, 1},
      {2, -1, 2},
      {2, 0, 4},
      {2, 1, 2},
      {2, 2, 1}}},
    {8, {{0, 1, 1}, {0, 2, 1}, {1, -1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}}},
    {48,
     {{0, 1, 7},
      {0, 2, 5},
      {1, -2, 3},
      {1, -1, 5},
      {1, 0, 7},
      {1, 1, 5},
      {1, 2, 3},
      {2, -2, 1},
      {2, -1, 3},
      {2, 0, 5},
      {2, 1, 3},
      {2, 2, 1}}},
    {32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
    {32,
     {{0, 1, 5},
      {0, 2, 3},
      {1, -2, 2},
      {1, -1, 4},
      {1, 0, 5},
      {1, 1, 4},
      {1, 2, 2},
      {2, -1, 2},
      {2, 0, 3},
      {2, 1, 2}}},
    {4, {{0, 1, 2}, {1, -1, 1}, {1, 0, 1}}},
};

// A plain second opinion: one error entry per pixel of the whole image, an ordered map as the
// cache, every bound tested where it is used.
Rgba8Image reference_map(const Rgba8Image& image, const Palette& palette, std::uint8_t threshold,
                         std::uint32_t level) {
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  std::vector<std::array<double, 3>> error(static_cast<std::size_t>(w * h), {0.0, 0.0, 0.0});
  std::map<int, std::size_t> cache;
  Rgba8Image out = Rgba8Image::blank(image.width, image.height);
  const Kernel& kernel = kKernels[level];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p =
          image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      if (p[3] < threshold) continue;
      const auto& e = error[static_cast<std::size_t>(y) * w + x];
      double adjusted[3];
      for (int c = 0; c < 3; ++c) adjusted[c] = std::clamp(p[c] + e[c], 0.0, 255.0);
      int key = (static_cast<int>(std::floor(adjusted[0] / 8)) << 10) |
                (static_cast<int>(std::floor(adjusted[1] / 8)) << 5) |
                static_cast<int>(std::floor(adjusted[2] / 8));
      if (!cache.count(key)) {
        std::size_t best = 0;
        double best_d = INFINITY;
        for (std::size_t i = 0; i < palette.size(); ++i) {
          double dr = adjusted[0] - palette[i].red, dg = adjusted[1] - palette[i].green,
                 db = adjusted[2] - palette[i].blue;
          double d = dr * dr + dg * dg + db * db;
          if (d < best_d) best_d = d, best = i;
        }
        cache[key] = best;
      }
      const PaletteColor& chosen = palette[cache[key]];
      std::uint8_t* o = out.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      o[0] = static_cast<std::uint8_t>(std::clamp(std::round(chosen.red), 0.0, 255.0));
      o[1] = static_cast<std::uint8_t>(std::clamp(std::round(chosen.green), 0.0, 255.0));
      o[2] = static_cast<std::uint8_t>(std::clamp(std::round(chosen.blue), 0.0, 255.0));
      o[3] = p[3];
      const double err[3] = {adjusted[0] - chosen.red, adjusted[1] - chosen.green,
                             adjusted[2] - chosen.blue};
      for (const Tap& t : kernel.taps) {
        int tx = x + t.column, ty = y + t.row;
        if (tx < 0 || tx >= w || ty >= h) continue;
        double weight = static_cast<double>(t.weight) / kernel.divisor;
        for (int c = 0; c < 3; ++c)
          error[static_cast<std::size_t>(ty) * w + tx][c] += weight * err[c];
      }
    }
  }
  return out;
}

TEST(MapToPalette, AgreesWithAPlainImplementation) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> half_steps(0, 510);
  const std::array<std::uint32_t, 2> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 4}, {33, 17}};
  for (std::size_t palette_size : {1, 2, 16, 256}) {
    Palette palette;
    for (std::size_t i = 0; i < palette_size; ++i) {
      palette.push_back({half_steps(rng) * 0.5, half_steps(rng) * 0.5, half_steps(rng) * 0.5});
    }
    for (auto [w, h] : sizes) {
      Rgba8Image image = Rgba8Image::uninitialized(w, h);
      for (auto& b : image.pixels) b = static_cast<std::uint8_t>(byte(rng));
      for (std::uint8_t threshold : {0, 128}) {
        for (std::uint32_t level = 0; level <= 8; ++level) {
          SCOPED_TRACE(::testing::Message()
                       << palette_size << " colours, " << w << "x" << h << ", threshold "
                       << int{threshold} << ", level " << level);
          Rgba8Image got = map_to_palette(image, palette, threshold, level);
          Rgba8Image want = reference_map(image, palette, threshold, level);
          ASSERT_TRUE(std::equal(got.pixels.begin(), got.pixels.end(), want.pixels.begin()));
        }
      }
    }
  }
}

// One pixel (240, 0, 0) maps to black and sends its whole error, 240 in red, through the kernel.
// A single opaque target of colour (0, 200, 200) picks the palette colour (k, 200, 200) nearest
// to its received red error, so its red byte shows the tap's share, 240 × weight, rounded by hand
// (37.5 and 22.5 lie halfway between two palette colours: the earlier, lower one wins). Every
// other pixel is below the threshold and neither passes nor keeps error.
TEST(MapToPalette, EachKernelSendsItsSharesToItsTapsOnly) {
  // shares[level][row][column + 2]
  const int shares[9][3][5] = {
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {{0, 0, 0, 105, 0}, {0, 45, 75, 15, 0}, {0, 0, 0, 0, 0}},
      {{0, 0, 0, 90, 0}, {0, 0, 90, 60, 0}, {0, 0, 0, 0, 0}},
      {{0, 0, 0, 46, 23}, {11, 23, 46, 23, 11}, {6, 11, 23, 11, 6}},
      {{0, 0, 0, 30, 30}, {0, 30, 30, 30, 0}, {0, 0, 30, 0, 0}},
      {{0, 0, 0, 35, 25}, {15, 25, 35, 25, 15}, {5, 15, 25, 15, 5}},
      {{0, 0, 0, 60, 30}, {15, 30, 60, 30, 15}, {0, 0, 0, 0, 0}},
      {{0, 0, 0, 37, 22}, {15, 30, 37, 30, 15}, {0, 15, 22, 15, 0}},
      {{0, 0, 0, 120, 0}, {0, 60, 60, 0, 0}, {0, 0, 0, 0, 0}},
  };
  Palette palette = {{0, 0, 0}};
  for (int k = 0; k < 255; ++k) palette.push_back({static_cast<double>(k), 200, 200});

  constexpr std::uint32_t kWidth = 5, kHeight = 3;
  for (std::uint32_t level = 0; level <= 8; ++level) {
    // The source in the first, a middle and the last column, and on every row: taps beyond a
    // side are dropped, never carried into the next row, and nothing is sent below the last row.
    for (std::uint32_t sy : {0u, 1u, 2u}) {
      for (std::uint32_t sx : {0u, 2u, 4u}) {
        for (std::uint32_t ty = sy; ty < kHeight; ++ty) {
          for (std::uint32_t tx = ty == sy ? sx + 1 : 0; tx < kWidth; ++tx) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", source (" << sx << ", "
                                              << sy << "), target (" << tx << ", " << ty << ")");
            Rgba8Image image = filled(kWidth, kHeight, {0, 200, 200, 0});
            set(image, sx, sy, {240, 0, 0, 255});
            set(image, tx, ty, {0, 200, 200, 255});
            const Rgba8Image out = map_to_palette(image, palette, 1, level);

            const int dx = static_cast<int>(tx) - static_cast<int>(sx);
            const int share = dx >= -2 && dx <= 2 ? shares[level][ty - sy][dx + 2] : 0;
            EXPECT_EQ(pixel_at(out, tx, ty),
                      (Pixel{static_cast<std::uint8_t>(share), 200, 200, 255}));
            EXPECT_EQ(pixel_at(out, sx, sy), (Pixel{0, 0, 0, 255}));
          }
        }
      }
    }
  }
}

TEST(MapToPalette, PaletteColoursComeBackUnchangedAtEveryLevel) {
  const Palette palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}};
  Rgba8Image image = Rgba8Image::uninitialized(6, 4);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const PaletteColor& c = palette[(x + y) % 3];
      set(image, x, y,
          {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
           static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(x * 40 + y)});
    }
  }
  for (std::uint32_t level = 0; level <= 8; ++level) {
    Rgba8Image out = map_to_palette(image, palette, 0, level);
    EXPECT_TRUE(std::equal(out.pixels.begin(), out.pixels.end(), image.pixels.begin())) << level;
  }
}

TEST(MapToPalette, LookupRules) {
  struct Case {
    const char* name;
    Palette palette;
    std::vector<Pixel> row;
    std::uint8_t threshold;
    std::vector<Pixel> expected;
  };
  const Case cases[] = {
      // (0,0,0) and (7,7,7) share a cell: the second takes the colour found for the first.
      {"one search per cell",
       {{0, 0, 0}, {7, 7, 7}},
       {{0, 0, 0, 255}, {7, 7, 7, 255}},
       0,
       {{0, 0, 0, 255}, {0, 0, 0, 255}}},
      {"the earlier of two equally near colours",
       {{90, 0, 0}, {110, 0, 0}},
       {{100, 0, 0, 255}},
       0,
       {{90, 0, 0, 255}}},
      {"halves are written away from zero",
       {{127.5, 0.5, 254.5}},
       {{1, 2, 3, 255}},
       0,
       {{128, 1, 255, 255}}},
      {"below the threshold is transparent black, at it a palette colour",
       {{50, 60, 70}},
       {{1, 2, 3, 99}, {1, 2, 3, 100}, {1, 2, 3, 0}},
       100,
       {{0, 0, 0, 0}, {50, 60, 70, 100}, {0, 0, 0, 0}}},
      {"a transparent pixel takes part at threshold 0 and keeps alpha 0",
       {{50, 60, 70}},
       {{1, 2, 3, 0}},
       0,
       {{50, 60, 70, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgba8Image image = Rgba8Image::uninitialized(static_cast<std::uint32_t>(c.row.size()), 1);
    for (std::uint32_t x = 0; x < c.row.size(); ++x) set(image, x, 0, c.row[x]);
    for (std::uint32_t level : {0u, 1u}) {
      Rgba8Image out = map_to_palette(image, c.palette, c.threshold, level);
      for (std::uint32_t x = 0; x < c.row.size(); ++x)
        EXPECT_EQ(pixel_at(out, x, 0), c.expected[x]);
    }
  }
}

}  // namespace
}  // namespace morvane
