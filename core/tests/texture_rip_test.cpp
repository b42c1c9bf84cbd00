// Texture rip: the quad and size checks in their order of precedence, the homography solve and
// the two samplers.

#include "effects/texture_rip.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rounding.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::pixel_at;

using Pixel = std::array<std::uint8_t, 4>;

// Every pixel different: a fixed pseudo-random fill.
Rgba8Image noise(std::uint32_t w, std::uint32_t h) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  std::uint32_t state = 99;
  for (auto& b : img.pixels) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return img;
}

std::string error_of(const Rgba8Image& src, const Json& options) {
  auto out = run_texture_rip(src, options);
  return out.ok() ? std::string("(ok)") : out.error();
}

TEST(TextureRip, RefusesBadInputWithTheFirstFailingCheck) {
  const Rgba8Image src = noise(16, 16);
  const Json square = {{0, 0}, {15, 0}, {15, 15}, {0, 15}};
  const std::string four = "quad must contain four points";
  const std::string point = "Invalid quad point";
  const std::string coordinate = "Invalid quad coordinate";
  const std::string outside = "Source corners must remain inside the image";
  const std::string convex = "Corners must form a convex quadrilateral";
  const std::string limits = "Image dimensions exceed safety limits";
  const std::string range = "Output size must be 2\u20134096 pixels per axis";
  struct Case {
    Json options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"quad", nullptr}}, four},
      {{{"quad", 4}}, four},
      {{{"quad", {{0, 0}, {15, 0}, {15, 15}}}}, four},
      {{{"quad", {{0, 0}, {15, 0}, {15, 15}, {0, 15}, {1, 1}}}}, four},
      {{{"quad", {{0, 0}, {15}, {15, 15}, {0, 15}}}}, point},
      {{{"quad", {{0, 0}, {15, 0, 1}, {15, 15}, {0, 15}}}}, point},
      {{{"quad", {{0, 0}, "15,0", {15, 15}, {0, 15}}}}, point},
      {{{"quad", {{0, 0}, {15, 0}, {15, 15}, {0, "15"}}}}, coordinate},
      {{{"quad", {{0, 0}, {nullptr, 0}, {15}, {0, 15}}}}, coordinate},  // first faulty point
      {{{"quad", {{-1, 0}, {15, 0}, {15, 15}, {0, 15}}}}, outside},
      {{{"quad", {{0, 0}, {15.5, 0}, {15.5, 15}, {0, 15}}}}, outside},
      {{{"quad", {{0, 0}, {15, 0}, {15, 1e300}, {0, 15}}}}, outside},
      {{{"quad", {{0, 0}, {15, 15}, {15, 0}, {0, 15}}}}, convex},  // bow-tie
      {{{"quad", {{0, 0}, {5, 0}, {10, 0}, {0, 10}}}}, convex},    // three on a line
      {{{"quad", {{-1, 0}, {5, 0}, {10, 0}, {0, 10}}}}, outside},  // P0 decides first
      {{{"quad", {{0, 0}, {20, 0}, {30, 0}, {0, 10}}}}, convex},   // zero turn before P1
      {{{"quad", square}, {"output_size", nullptr}}, "Invalid output_size"},
      {{{"quad", square}, {"output_size", {512}}}, "Invalid output_size"},
      {{{"quad", square}, {"output_size", {512.0, 512}}}, "Invalid output width"},
      {{{"quad", square}, {"output_size", {"512", 512}}}, "Invalid output width"},
      {{{"quad", square}, {"output_size", {-3, 512}}}, "Invalid output width"},
      {{{"quad", square}, {"output_size", {512, -1}}}, "Invalid output height"},
      {{{"quad", square}, {"output_size", {512, 2.5}}}, "Invalid output height"},
      {{{"quad", square}, {"output_size", {0, 512}}}, limits},
      {{{"quad", square}, {"output_size", {20000, 10}}}, limits},
      {{{"quad", square}, {"output_size", {10, 99999999999ull}}}, limits},
      {{{"quad", square}, {"output_size", {1, 512}}}, range},
      {{{"quad", square}, {"output_size", {4097, 4097}}}, range},
      {{{"quad", {{0, 0}, {15, 15}, {15, 0}, {0, 15}}}, {"output_size", {0, 0}}}, convex},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(src, c.options), c.message) << c.options.dump();
  // The size check on parsed JSON: "5e2" is a floating number, not an integer.
  EXPECT_EQ(error_of(src, {{"quad", square}, {"output_size", Json::parse("[5e2, 4]")}}),
            "Invalid output width");
}

TEST(TextureRip, DefaultQuadIsTheWholeImage) {
  auto out = run_texture_rip(noise(512, 256), Json::object());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->width, 511u);
  EXPECT_EQ(out->height, 255u);
  // A source one pixel wide or high has coinciding default corners.
  for (auto [w, h] : {std::pair{1u, 9u}, std::pair{9u, 1u}}) {
    EXPECT_EQ(error_of(noise(w, h), Json::object()), "Corners must form a convex quadrilateral");
  }
}

TEST(TextureRip, EstimatesTheSizeFromOppositeEdges) {
  const Rgba8Image src = noise(16, 16);
  struct Case {
    Json quad;
    std::uint32_t width, height;
  };
  const std::vector<Case> cases = {
      // Top 10, bottom 6: 8. Both sides sqrt(40) = 6.32: 6.
      {{{0, 0}, {10, 0}, {8, 6}, {2, 6}}, 8, 6},
      // Three pixels across: at least 2 per side.
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 2},
      {{{5, 5}, {5.5, 5}, {5.5, 5.5}, {5, 5.5}}, 2, 2},
  };
  for (const Case& c : cases) {
    auto out = run_texture_rip(src, Json{{"quad", c.quad}});
    ASSERT_TRUE(out.ok()) << c.quad.dump() << ": " << out.error();
    EXPECT_EQ(out->width, c.width) << c.quad.dump();
    EXPECT_EQ(out->height, c.height) << c.quad.dump();
  }
}

TEST(TextureRip, AxisAlignedQuadOfExactSizeIsACrop) {
  const Rgba8Image src = noise(16, 12);
  const Json quad = {{2, 3}, {9, 3}, {9, 8}, {2, 8}};
  for (const char* sampling : {"nearest", "bilinear"}) {
    auto out =
        run_texture_rip(src, Json{{"quad", quad}, {"output_size", {8, 6}}, {"sampling", sampling}});
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_EQ(out->width, 8u);
    ASSERT_EQ(out->height, 6u);
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel_at(*out, x, y), pixel_at(src, x + 2, y + 3))
            << sampling << " " << x << "," << y;
      }
    }
  }
  // Listed the other way round, the region comes out reflected about its main diagonal.
  const Json reversed = {{2, 3}, {2, 7}, {6, 7}, {6, 3}};
  auto out = run_texture_rip(src, Json{{"quad", reversed}, {"output_size", {5, 5}}});
  ASSERT_TRUE(out.ok()) << out.error();
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(pixel_at(*out, x, y), pixel_at(src, y + 2, x + 3)) << x << "," << y;
    }
  }
}

TEST(TextureRip, SamplersAndStraightAlpha) {
  // Halfway between a transparent red and an opaque blue pixel: bilinear blends colour and alpha
  // separately (127.5 rounds up); nearest rounds the coordinate 0.5 up to the blue pixel.
  Rgba8Image src = Rgba8Image::blank(3, 3);
  const Pixel red_clear{255, 0, 0, 0};
  const Pixel blue{0, 0, 255, 255};
  for (int c = 0; c < 4; ++c) {
    src.at(0, 0)[c] = red_clear[c];
    src.at(1, 0)[c] = blue[c];
  }
  const Json quad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    Json sampling;
    Pixel middle;
  };
  const Pixel blended{128, 0, 128, 128};
  const std::vector<Case> cases = {{"nearest", blue},
                                   {"Nearest", blended},
                                   {1, blended},
                                   {nullptr, blended},
                                   {"bilinear", blended}};
  for (const Case& c : cases) {
    auto out = run_texture_rip(
        src, Json{{"quad", quad}, {"output_size", {3, 3}}, {"sampling", c.sampling}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(pixel_at(*out, 0, 0), red_clear) << c.sampling.dump();
    EXPECT_EQ(pixel_at(*out, 1, 0), c.middle) << c.sampling.dump();
    EXPECT_EQ(pixel_at(*out, 2, 0), blue) << c.sampling.dump();
  }
}

TEST(TextureRip, HomographySendsTheUnitSquareToTheCorners) {
  const std::array<QuadPoint, 4> quad = {QuadPoint{3.5, 1.25}, QuadPoint{40, 6},
                                         QuadPoint{33, 29.75}, QuadPoint{1, 20}};
  auto h = solve_homography(quad);
  ASSERT_TRUE(h.ok());
  const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const double u = uv[i][0], v = uv[i][1];
    const double den = h->g * u + h->h * v + 1.0;
    EXPECT_NEAR((h->a * u + h->b * v + h->c) / den, quad[i].x, 1e-9) << i;
    EXPECT_NEAR((h->d * u + h->e * v + h->f) / den, quad[i].y, 1e-9) << i;
  }
  // Corners that coincide leave no pivot.
  const std::array<QuadPoint, 4> point = {QuadPoint{2, 2}, QuadPoint{2, 2}, QuadPoint{2, 2},
                                          QuadPoint{2, 2}};
  auto degenerate = solve_homography(point);
  ASSERT_FALSE(degenerate.ok());
  EXPECT_EQ(degenerate.error(), "Degenerate homography");
}

TEST(TextureRip, OutputCornersLandOnTheQuadCorners) {
  const Rgba8Image src = noise(40, 30);
  const Json quad = {{4, 2}, {35, 6}, {30, 27}, {1, 22}};
  auto out = run_texture_rip(
      src, Json{{"quad", quad}, {"output_size", {17, 11}}, {"sampling", "nearest"}});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(pixel_at(*out, 0, 0), pixel_at(src, 4, 2));
  EXPECT_EQ(pixel_at(*out, 16, 0), pixel_at(src, 35, 6));
  EXPECT_EQ(pixel_at(*out, 16, 10), pixel_at(src, 30, 27));
  EXPECT_EQ(pixel_at(*out, 0, 10), pixel_at(src, 1, 22));
}

// The sampling rule written out plainly, one channel at a time, as a second opinion on the
// resampler's arithmetic.
Pixel reference_sample(const Rgba8Image& src, const Homography& hg, double u, double v,
                       bool nearest) {
  const double den = hg.g * u + hg.h * v + 1.0;
  double x = (hg.a * u + hg.b * v + hg.c) / den;
  double y = (hg.d * u + hg.e * v + hg.f) / den;
  x = std::clamp(x, 0.0, static_cast<double>(src.width) - 1.0);
  y = std::clamp(y, 0.0, static_cast<double>(src.height) - 1.0);
  if (nearest) {
    return pixel_at(src, static_cast<std::uint32_t>(std::round(x)),
                    static_cast<std::uint32_t>(std::round(y)));
  }
  const double x0 = std::floor(x), y0 = std::floor(y);
  const double x1 = std::min(x0 + 1.0, static_cast<double>(src.width) - 1.0);
  const double y1 = std::min(y0 + 1.0, static_cast<double>(src.height) - 1.0);
  const double fx = x - x0, fy = y - y0;
  const auto at = [&](double px, double py, int c) {
    return static_cast<double>(
        src.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[c]);
  };
  Pixel out{};
  for (int c = 0; c < 4; ++c) {
    out[c] = to_u8((at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx) * (1 - fy) +
                   (at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx) * fy);
  }
  return out;
}

TEST(TextureRip, ResamplerMatchesThePlainRule) {
  const Rgba8Image src = noise(53, 41);
  const std::array<QuadPoint, 4> quad = {QuadPoint{2.25, 3.5}, QuadPoint{50.75, 0.5},
                                         QuadPoint{45, 40}, QuadPoint{0, 33.125}};
  auto hg = solve_homography(quad);
  ASSERT_TRUE(hg.ok());
  for (bool nearest : {false, true}) {
    const std::uint32_t w = 67, h = 29;
    const Rgba8Image out =
        rip_resample(w, h, *hg, src, nearest ? RipSampling::Nearest : RipSampling::Bilinear);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const double u = static_cast<double>(x) / (w - 1), v = static_cast<double>(y) / (h - 1);
        ASSERT_EQ(pixel_at(out, x, y), reference_sample(src, *hg, u, v, nearest))
            << nearest << " " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace morvane
