#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/rgba8_image.hpp"
#include "palette/bin_order.hpp"
#include "palette/box_stats.hpp"
#include "palette/histogram.hpp"
#include "palette/neuquant.hpp"
#include "palette/rgbquant.hpp"
#include "palette/wuquant.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::image_of;

using Pixel = std::array<std::uint8_t, 4>;

ColorBin bin(double r, double g, double b, double count = 1.0) {
  return {r, g, b, count};
}
PaletteColor color(double r, double g, double b) {
  return {r, g, b};
}
PaletteColor mean_of(const ColorBin& b) {
  return {b.red, b.green, b.blue};
}

void expect_bins(const std::vector<ColorBin>& got, const std::vector<ColorBin>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].red, want[i].red);
    EXPECT_EQ(got[i].green, want[i].green);
    EXPECT_EQ(got[i].blue, want[i].blue);
    EXPECT_EQ(got[i].count, want[i].count);
  }
}

TEST(Histogram, KeepsFirstMetOrderAndCutsAtTheAlphaThreshold) {
  // (10,20,30) and (12,22,31) share a cell; the second cell is met between them.
  const Rgba8Image image =
      image_of(2, 2, {{10, 20, 30, 255}, {200, 0, 0, 0}, {12, 22, 31, 255}, {0, 0, 0, 100}});
  const ColorBin shared = bin(11, 21, 30.5, 2);
  struct Case {
    std::uint8_t threshold;
    std::vector<ColorBin> bins;
  };
  const Case cases[] = {
      {0, {shared, bin(200, 0, 0), bin(0, 0, 0)}},  // a fully transparent pixel takes part at 0
      {1, {shared, bin(0, 0, 0)}},
      {100, {shared, bin(0, 0, 0)}},  // alpha equal to the threshold takes part
      {101, {shared}},
      {255, {shared}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.threshold});
    expect_bins(build_histogram(image, c.threshold), c.bins);
  }
  EXPECT_TRUE(build_histogram(filled(3, 3, {9, 9, 9, 0}), 1).empty());
}

TEST(Histogram, CellIsTheTopFiveBitsOfEachChannel) {
  EXPECT_EQ(cell_key(std::uint8_t{255}, std::uint8_t{255}, std::uint8_t{255}), 0x7FFF);
  EXPECT_EQ(cell_key(std::uint8_t{8}, std::uint8_t{0}, std::uint8_t{0}), 1 << 10);
  EXPECT_EQ(cell_key(std::uint8_t{7}, std::uint8_t{15}, std::uint8_t{16}), (1 << 5) | 2);
  EXPECT_EQ(cell_key(7.999, 8.0, 255.0), (1 << 5) | 31);
}

TEST(BoxStats, WeightsByCountAndKeepsTheTrueTotal) {
  const std::vector<ColorBin> bins = {bin(0, 0, 0, 1), bin(10, 20, 30, 3)};
  const BoxStats s = compute_box_stats(bins);
  EXPECT_EQ(s.count, 4.0);
  EXPECT_EQ(s.mean[0], 7.5);
  EXPECT_EQ(s.mean[1], 15.0);
  EXPECT_EQ(s.mean[2], 22.5);
  EXPECT_EQ(s.variance[0], 18.75);  // (1 × 7.5² + 3 × 2.5²) ÷ 4
  EXPECT_EQ(s.variance[1], 75.0);
  EXPECT_EQ(s.variance[2], 168.75);

  const BoxStats empty = compute_box_stats({});  // divides by max(W, 1) but reports W = 0
  EXPECT_EQ(empty.count, 0.0);
  EXPECT_EQ(empty.mean[0], 0.0);
  EXPECT_EQ(empty.variance[2], 0.0);
}

TEST(BinOrder, SortsAreStable) {
  // The count (or red) field carries each bin's original position.
  std::vector<ColorBin> by_red = {bin(5, 0, 0, 0), bin(3, 0, 0, 1), bin(5, 0, 0, 2),
                                  bin(3, 0, 0, 3), bin(1, 0, 0, 4)};
  sort_bins_by_channel(by_red, 0);
  std::vector<double> order;
  for (const ColorBin& b : by_red) order.push_back(b.count);
  EXPECT_EQ(order, (std::vector<double>{4, 1, 3, 0, 2}));

  std::vector<ColorBin> by_count = {bin(0, 0, 0, 2), bin(1, 0, 0, 5), bin(2, 0, 0, 2),
                                    bin(3, 0, 0, 5), bin(4, 0, 0, 1)};
  sort_bins_by_count(by_count);
  order.clear();
  for (const ColorBin& b : by_count) order.push_back(b.red);
  EXPECT_EQ(order, (std::vector<double>{1, 3, 0, 2, 4}));
}

TEST(BinOrder, PickEvenlyRoundsHalvesAwayFromZero) {
  struct Case {
    int size;
    std::size_t n;
    std::vector<int> picked;
  };
  const Case cases[] = {
      {5, 3, {0, 2, 4}},
      {6, 3, {0, 3, 5}},  // 2.5 gives 3
      {2, 4, {0, 0, 1, 1}},
      {1, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int> list(static_cast<std::size_t>(c.size));
    for (int i = 0; i < c.size; ++i) list[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(pick_evenly(std::span<const int>(list), c.n), c.picked) << c.size << " " << c.n;
  }
}

TEST(Wuquant, SplitsUntilEveryBoxHoldsOneBin) {
  const std::vector<ColorBin> one = {bin(10, 20, 30, 100)};
  EXPECT_EQ(build_wuquant_palette(one, 256), (Palette{mean_of(one[0])}));

  const std::vector<ColorBin> five = {bin(0, 0, 0, 3), bin(250, 3, 9, 1), bin(17.5, 90, 44, 2),
                                      bin(128, 128, 128, 7), bin(60, 200, 255, 1)};
  Palette palette = build_wuquant_palette(five, 256);
  ASSERT_EQ(palette.size(), 5u);
  for (const ColorBin& b : five) {
    EXPECT_NE(std::find(palette.begin(), palette.end(), mean_of(b)), palette.end());
  }
}

TEST(Wuquant, SplitRules) {
  struct Case {
    const char* name;
    std::vector<ColorBin> bins;
    std::size_t n;
    Palette palette;
  };
  const Case cases[] = {
      // Both halves of the first split score 2 × 25: the later box is split.
      {"equal scores split the later box",
       {bin(0, 0, 0), bin(10, 0, 0), bin(100, 0, 0), bin(110, 0, 0)},
       3,
       {color(5, 0, 0), color(100, 0, 0), color(110, 0, 0)}},
      // Sorted by red, no prefix short of the last bin reaches half the count: split after one.
      {"heavy last bin",
       {bin(200, 0, 0, 10), bin(50, 0, 0, 1), bin(0, 0, 0, 1)},
       2,
       {color(0, 0, 0), color(2050.0 / 11.0, 0, 0)}},
      {"green wins a tie with red",
       {bin(0, 16, 0), bin(16, 0, 0)},
       2,
       {color(16, 0, 0), color(0, 16, 0)}},
      {"blue wins a tie with the larger of red and green",
       {bin(0, 0, 16), bin(16, 16, 0)},
       2,
       {color(16, 16, 0), color(0, 0, 16)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_wuquant_palette(c.bins, c.n), c.palette);
  }
}

TEST(Rgbquant, RanksByCountAndKeepsColoursApart) {
  struct Case {
    const char* name;
    std::vector<ColorBin> bins;
    std::size_t n;
    Palette palette;
  };
  const Case cases[] = {
      {"most populous first, ties in histogram order",
       {bin(0, 0, 0, 1), bin(100, 0, 0, 5), bin(200, 0, 0, 3), bin(0, 100, 0, 5)},
       256,
       {color(100, 0, 0), color(0, 100, 0), color(200, 0, 0), color(0, 0, 0)}},
      {"too near for the first pass, taken in the second",
       {bin(0, 0, 0, 10), bin(20, 0, 0, 5), bin(100, 0, 0, 1)},
       256,
       {color(0, 0, 0), color(100, 0, 0), color(20, 0, 0)}},
      {"a distance of exactly 34 is far enough",
       {bin(0, 0, 0, 10), bin(34, 0, 0, 5), bin(100, 0, 0, 1)},
       256,
       {color(0, 0, 0), color(34, 0, 0), color(100, 0, 0)}},
      {"the last pass takes near colours",
       {bin(0, 0, 0, 10), bin(1, 0, 0, 5), bin(100, 0, 0, 1)},
       256,
       {color(0, 0, 0), color(100, 0, 0), color(1, 0, 0)}},
      {"stops at n",
       {bin(0, 0, 0, 10), bin(1, 0, 0, 5), bin(100, 0, 0, 1)},
       2,
       {color(0, 0, 0), color(100, 0, 0)}},
      {"a single bin", {bin(1.5, 2, 3, 9)}, 256, {color(1.5, 2, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_rgbquant_palette(c.bins, c.n), c.palette);
  }
}

TEST(Neuquant, SamplesOnAGridAboveTheThreshold) {
  // 100 × 100 gives step ⌊√(10000 ÷ 2048)⌋ = 2: (1, 1) is off the grid, (2, 2) on it.
  Rgba8Image image = filled(100, 100, {50, 60, 70, 0});
  image.at(1, 1)[3] = 255;
  EXPECT_TRUE(sample_image(image, 128).empty());
  EXPECT_FALSE(build_neuquant_palette(image, 128, 256).has_value());

  image.at(2, 2)[3] = 200;
  ASSERT_EQ(sample_image(image, 128).size(), 1u);
  EXPECT_EQ(sample_image(image, 0).size(), 2500u);

  // Below 8,192 pixels every pixel is a sample, rows first.
  const Rgba8Image small =
      image_of(2, 2, {{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}});
  std::vector<PaletteColor> samples = sample_image(small, 0);
  EXPECT_EQ(samples, (std::vector<PaletteColor>{color(1, 0, 0), color(2, 0, 0), color(3, 0, 0),
                                                color(4, 0, 0)}));
}

TEST(Neuquant, AlwaysGivesNNeurons) {
  auto one = build_neuquant_palette(filled(64, 64, {9, 99, 199, 255}), 0, 256);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, Palette(256, color(9, 99, 199)));

  // Two colours far apart: training pulls the ends of the network towards each of them.
  Rgba8Image halves = filled(16, 16, {0, 0, 0, 255});
  for (std::uint32_t y = 8; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) std::fill_n(halves.at(x, y), 3, 255);
  }
  auto two = build_neuquant_palette(halves, 0, 2);
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_LT((*two)[0].red, 127.5);
  EXPECT_GT((*two)[1].red, 127.5);
}

}  // namespace
}  // namespace morvane
