#include "image/resize.hpp"
#include "image/compose.hpp"
#include "image/resize_detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::noise_image;

// An independent, direct evaluation of the documented rule in doubles: centres at i + 0.5,
// kernel stretched by the reduction, taps outside the image dropped, weights normalised.
double lanczos(double x) {
  if (x == 0) return 1;
  if (std::abs(x) >= 3) return 0;
  double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

std::vector<std::vector<std::pair<int, double>>> reference_weights(int src, int dst) {
  double s = static_cast<double>(src) / dst;
  double stretch = std::max(s, 1.0);
  std::vector<std::vector<std::pair<int, double>>> out(dst);
  for (int i = 0; i < dst; ++i) {
    double c = (i + 0.5) * s;
    double sum = 0;
    for (int j = 0; j < src; ++j) {
      double w = lanczos((j + 0.5 - c) / stretch);
      if (w != 0) out[i].push_back({j, w}), sum += w;
    }
    for (auto& [j, w] : out[i]) w /= sum;
  }
  return out;
}

Rgba8Image reference_lanczos(const Rgba8Image& src, int w, int h) {
  auto wx = reference_weights(src.width, w);
  auto wy = reference_weights(src.height, h);
  Rgba8Image out = Rgba8Image::uninitialized(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (auto [sy, fy] : wy[y]) {
          double row = 0;
          for (auto [sx, fx] : wx[x]) row += fx * src.at(sx, sy)[c];
          sum += fy * row;
        }
        out.at(x, y)[c] = static_cast<std::uint8_t>(std::clamp(std::round(sum), 0.0, 255.0));
      }
    }
  }
  return out;
}

int max_difference(const Rgba8Image& a, const Rgba8Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  }
  return worst;
}

struct SizeCase {
  std::uint32_t sw, sh, dw, dh;
};

const SizeCase kSizes[] = {
    {7, 5, 7, 5},
    {16, 16, 8, 8},
    {16, 16, 5, 5},
    {10, 6, 23, 17},
    {1, 1, 5, 3},
    {5, 3, 1, 1},
    {64, 3, 7, 9},
    {3, 64, 9, 7},
    {300, 2, 2, 1},
    {2, 300, 1, 2},
    {13, 11, 13, 4},
    {13, 11, 40, 11},
    {1, 9, 1, 20},
    {33, 1, 8, 1},
    // Long runs of taps: every output sums thousands of source pixels.
    {16384, 1, 1, 1},
    {16384, 2, 7, 1},
    {1, 16384, 3, 2},
    {1, 1, 16384, 1},
};

TEST(ResizeLanczos3, MatchesDirectEvaluationWithinOneLevel) {
  unsigned seed = 1;
  for (const auto& c : kSizes) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    Rgba8Image src = noise_image(c.sw, c.sh, seed++);
    Rgba8Image got = resize_image(src, c.dw, c.dh, ResizeFilter::Lanczos3);
    ASSERT_EQ(got.width, c.dw);
    ASSERT_EQ(got.height, c.dh);
    EXPECT_LE(max_difference(got, reference_lanczos(src, c.dw, c.dh)), 1);
  }
}

TEST(ResizeLanczos3, ProcessorPathsGiveTheSameBytes) {
  if (!detail::resampler_uses_avx2()) GTEST_SKIP() << "only the baseline path runs here";
  // Widths around the vector widths (odd outputs, rows not a multiple of eight pixels).
  const SizeCase sizes[] = {{37, 9, 23, 5}, {64, 8, 17, 3},    {9, 40, 31, 11}, {1, 3, 9, 2},
                            {129, 3, 8, 7}, {250, 6, 1000, 2}, {1000, 4, 7, 1}, {3, 1000, 2, 7}};
  unsigned seed = 100;
  for (const auto& c : sizes) {
    Rgba8Image src = noise_image(c.sw, c.sh, seed++);
    Rgba8Image fast = resize_image(src, c.dw, c.dh, ResizeFilter::Lanczos3);
    Rgba8Image base = detail::resize_lanczos3_sse2(src, c.dw, c.dh);
    EXPECT_EQ(fast.pixels, base.pixels) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

TEST(ResizeLanczos3, ConstantImageStaysConstantUpToTheBorders) {
  // Dropping the taps beyond the border (instead of reading zeros) keeps every pixel exact,
  // alpha and colour alike.
  for (const auto& c : kSizes) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    for (auto [r, g, b, a] : {std::array<int, 4>{200, 100, 50, 128},
                              {255, 255, 255, 255},
                              {0, 0, 0, 0},
                              {1, 254, 0, 255}}) {
      Rgba8Image src = filled(c.sw, c.sh, r, g, b, a);
      Rgba8Image got = resize_image(src, c.dw, c.dh, ResizeFilter::Lanczos3);
      EXPECT_EQ(max_difference(got, filled(c.dw, c.dh, r, g, b, a)), 0);
    }
  }
}

TEST(ResizeLanczos3, SameSizeIsTheIdentity) {
  // resize_image copies; the filter itself must agree, so the copy is no shortcut of the result.
  Rgba8Image src = noise_image(37, 21, 9);
  EXPECT_EQ(resize_image(src, 37, 21, ResizeFilter::Lanczos3).pixels, src.pixels);
  EXPECT_EQ(detail::resize_lanczos3_sse2(src, 37, 21).pixels, src.pixels);
  EXPECT_EQ(resize_image(src, 37, 21, ResizeFilter::Nearest).pixels, src.pixels);
}

TEST(ResizeLanczos3, HalvingACheckerboardAveragesItAwayFromTheBorders) {
  Rgba8Image src = Rgba8Image::uninitialized(64, 64);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      std::uint8_t v = ((x + y) & 1) ? 255 : 0;
      std::uint8_t* p = src.at(x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  Rgba8Image got = resize_image(src, 32, 32, ResizeFilter::Lanczos3);
  // Output pixels whose six-pixel reach stays inside the image see whole symmetric pairs.
  for (std::uint32_t y = 3; y < 29; ++y) {
    for (std::uint32_t x = 3; x < 29; ++x) {
      const std::uint8_t* p = got.at(x, y);
      EXPECT_GE(p[0], 127) << x << "," << y;
      EXPECT_LE(p[0], 128) << x << "," << y;
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(ResizeLanczos3, OvershootIsClampedNotWrapped) {
  // A hard black-to-white step rings; the ringing must clamp at 0 and 255.
  Rgba8Image src = filled(16, 1, 0, 0, 0, 255);
  for (std::uint32_t x = 8; x < 16; ++x) src.at(x, 0)[0] = 255;
  Rgba8Image got = resize_image(src, 64, 1, ResizeFilter::Lanczos3);
  EXPECT_EQ(got.at(0, 0)[0], 0);
  EXPECT_EQ(got.at(63, 0)[0], 255);
  for (std::uint32_t x = 0; x < 32; ++x) EXPECT_LT(got.at(x, 0)[0], 128) << x;
  for (std::uint32_t x = 32; x < 64; ++x) EXPECT_GT(got.at(x, 0)[0], 127) << x;
}

TEST(ResizeNearest, WholeFactorEnlargementRepeatsEveryPixel) {
  Rgba8Image src = noise_image(5, 3, 4);
  for (std::uint32_t k : {1u, 2u, 3u, 7u}) {
    Rgba8Image got = resize_image(src, 5 * k, 3 * k, ResizeFilter::Nearest);
    for (std::uint32_t y = 0; y < 3 * k; ++y) {
      for (std::uint32_t x = 0; x < 5 * k; ++x) {
        ASSERT_EQ(0, std::memcmp(got.at(x, y), src.at(x / k, y / k), 4))
            << k << ":" << x << "," << y;
      }
    }
  }
}

TEST(ResizeNearest, ReductionTakesThePixelUnderEachCentre) {
  Rgba8Image src = noise_image(9, 4, 5);
  Rgba8Image got = resize_image(src, 3, 2, ResizeFilter::Nearest);
  // Centres at (i + 0.5) * 3 = 1.5, 4.5, 7.5 and (j + 0.5) * 2 = 1, 3.
  const std::uint32_t xs[] = {1, 4, 7}, ys[] = {1, 3};
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(0, std::memcmp(got.at(x, y), src.at(xs[x], ys[y]), 4));
    }
  }
}

TEST(CopyRect, CopiesTheRectangleAndLeavesAnyPartOutsideTransparent) {
  Rgba8Image src = noise_image(6, 5, 6);
  Rgba8Image got = copy_rect(src, 2, 1, 3, 4);
  ASSERT_EQ(got.width, 3u);
  ASSERT_EQ(got.height, 4u);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(0, std::memcmp(got.at(x, y), src.at(x + 2, y + 1), 4));
    }
  }
  Rgba8Image over = copy_rect(src, 4, 3, 4, 4);
  EXPECT_EQ(0, std::memcmp(over.at(1, 1), src.at(5, 4), 4));
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(over.at(2, 0), zero, 4));
  EXPECT_EQ(0, std::memcmp(over.at(0, 2), zero, 4));
}

TEST(DrawOver, SourceOverOnPixels) {
  struct Case {
    std::array<std::uint8_t, 4> dst, src, want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},      // opaque copies
      {{0, 0, 0, 0}, {10, 20, 30, 0}, {0, 0, 0, 0}},             // transparent leaves dst
      {{9, 8, 7, 200}, {10, 20, 30, 0}, {9, 8, 7, 200}},         // ... whatever dst holds
      {{0, 0, 0, 0}, {10, 20, 30, 77}, {10, 20, 30, 77}},        // partial keeps its colour
      {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},  // half red over blue
      {{0, 0, 0, 128}, {255, 255, 255, 128}, {170, 170, 170, 192}},
  };
  for (const auto& c : cases) {
    Rgba8Image dst = filled(1, 1, c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
    draw_over(dst, filled(1, 1, c.src[0], c.src[1], c.src[2], c.src[3]), 0, 0);
    std::array<std::uint8_t, 4> got = {dst.pixels[0], dst.pixels[1], dst.pixels[2], dst.pixels[3]};
    EXPECT_EQ(got, c.want) << int{c.src[3]} << " over " << int{c.dst[3]};
  }
}

TEST(DrawOver, RowsMatchPixelByPixelDrawing) {
  // Opaque runs (copied whole), transparent and partial pixels mixed along 11-pixel rows.
  Rgba8Image src = noise_image(11, 3, 21);
  const std::uint8_t alphas[] = {255, 255, 255, 255, 0, 255, 255, 255, 255, 128, 255};
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 11; ++x) src.at(x, y)[3] = alphas[(x + y) % 11];
  }
  const Rgba8Image background = noise_image(12, 4, 22);
  Rgba8Image got = background;
  draw_over(got, src, -1, 1);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 12; ++x) {
      Rgba8Image one = copy_rect(background, x, y, 1, 1);
      if (y >= 1 && x + 1 < 11) draw_over(one, copy_rect(src, x + 1, y - 1, 1, 1), 0, 0);
      EXPECT_EQ(0, std::memcmp(got.at(x, y), one.pixels.data(), 4)) << x << "," << y;
    }
  }
}

TEST(DrawOver, ClipsAtEveryEdge) {
  Rgba8Image src = filled(3, 3, 255, 0, 0, 255);
  for (auto [x, y] : {std::pair<int, int>{-2, -2}, {3, 3}, {-2, 3}, {3, -2}, {-3, 0}, {5, 5}}) {
    Rgba8Image dst = Rgba8Image::blank(5, 5);
    draw_over(dst, src, x, y);
    for (int py = 0; py < 5; ++py) {
      for (int px = 0; px < 5; ++px) {
        bool inside = px >= x && px < x + 3 && py >= y && py < y + 3;
        EXPECT_EQ(dst.at(px, py)[3], inside ? 255 : 0)
            << x << "," << y << " at " << px << "," << py;
      }
    }
  }
}

}  // namespace
}  // namespace morvane
