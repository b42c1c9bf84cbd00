// Colour adjustment: the per-pixel tone pass against hand-computed values, the tint refusals and
// the sharpening pass with its edge repetition.

#include "effects/color_adjust.hpp"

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

using testing::image_of;
using testing::pixel_at;

using Pixel = std::array<std::uint8_t, 4>;

// Every byte value in every channel, alpha included, in a 64 x 64 image.
Rgba8Image varied_image() {
  Rgba8Image img = Rgba8Image::uninitialized(64, 64);
  std::uint32_t state = 12345;
  for (auto& b : img.pixels) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  for (int v = 0; v < 256; ++v) {
    for (int c = 0; c < 4; ++c) img.pixels[v * 4 + c] = static_cast<std::uint8_t>(v);
  }
  return img;
}

TEST(ColorAdjust, DefaultsAndIllTypedOptionsGiveTheInputBack) {
  const Rgba8Image src = varied_image();
  const std::vector<Json> cases = {
      Json::object(),
      Json(nullptr),
      Json{{"brightness", "0.3"},
           {"contrast", true},
           {"saturation", nullptr},
           {"sharpness", "2"},
           {"curve", {1}},
           {"tint_amount", "0.5"}},
      Json{{"sharpness", 0.001}, {"curve", 0.0000005}},
      Json{{"tint_color", {0.5, 0.5, 0.5, 0}}, {"tint_amount", 0.5}},
  };
  for (const Json& options : cases) {
    auto out = run_color_adjust(src, options);
    ASSERT_TRUE(out.ok()) << options.dump() << ": " << out.error();
    EXPECT_EQ(out->width, src.width);
    EXPECT_EQ(out->height, src.height);
    EXPECT_TRUE(out->pixels == src.pixels) << options.dump();
  }
}

TEST(ColorAdjust, SinglePixelsMatchHandComputedValues) {
  struct Case {
    Json options;
    Pixel in;
    Pixel out;
  };
  const std::vector<Case> cases = {
      // White tint by default: 0.5 multiplies by 1.5 before the clamp.
      {{{"tint_amount", 0.5}}, {100, 50, 200, 9}, {150, 75, 255, 9}},
      {{{"tint_amount", 0.5}, {"tint_color", {1, 0, 0.5, 1}}},
       {100, 100, 100, 77},
       {150, 50, 100, 77}},
      {{{"temperature", 0.5}}, {128, 128, 128, 255}, {151, 128, 105, 255}},
      {{{"temperature", 3}}, {128, 128, 128, 255}, {151, 128, 105, 255}},
      // 0.5 x 255 = 127.5 rounds away from zero.
      {{{"brightness", 0.5}}, {0, 0, 0, 1}, {128, 128, 128, 1}},
      {{{"contrast", 3}}, {153, 153, 153, 255}, {172, 172, 172, 255}},
      {{{"contrast", 1.75}}, {153, 153, 153, 255}, {172, 172, 172, 255}},
      // Saturation below 0 acts as 0: grey by luma (59.8 + 58.7 + 5.7 = 124.2).
      {{{"saturation", -1}}, {200, 100, 50, 3}, {124, 124, 124, 3}},
      {{{"shadows", 0.5}}, {0, 0, 0, 255}, {70, 70, 70, 255}},
      {{{"highlights", -0.5}}, {255, 255, 255, 255}, {185, 185, 185, 255}},
      // Smoothstep: 0.2 -> 0.104, 0.8 -> 0.896.
      {{{"curve", 1}}, {51, 204, 0, 255}, {27, 228, 0, 255}},
      // Flattening: 0 -> 0.19, 1 -> 0.81.
      {{{"curve", -1}}, {0, 255, 0, 255}, {48, 207, 48, 255}},
      // Highlights lift white to 1.275 unclamped; a tint of 0 then halves it. A curve too small
      // to count keeps the value unclamped; one that counts clamps it to 1 first.
      {{{"highlights", 0.5}, {"tint_color", {0, 0, 0, 1}}, {"tint_amount", 0.5}},
       {255, 255, 255, 255},
       {163, 163, 163, 255}},
      {{{"highlights", 0.5},
        {"tint_color", {0, 0, 0, 1}},
        {"tint_amount", 0.5},
        {"curve", 0.0000005}},
       {255, 255, 255, 255},
       {163, 163, 163, 255}},
      {{{"highlights", 0.5}, {"tint_color", {0, 0, 0, 1}}, {"tint_amount", 0.5}, {"curve", 0.01}},
       {255, 255, 255, 255},
       {128, 128, 128, 255}},
  };
  for (const Case& c : cases) {
    auto out = run_color_adjust(image_of(1, 1, {c.in}), c.options);
    ASSERT_TRUE(out.ok()) << c.options.dump() << ": " << out.error();
    EXPECT_EQ(pixel_at(*out, 0, 0), c.out) << c.options.dump();
  }
}

// The colour pass written out plainly, step by step and one channel at a time, as a second
// opinion on the engine's arithmetic (no sharpening).
Pixel reference_pass(Pixel in, const Json& o) {
  const auto num = [&](const char* key, double fallback, double lo, double hi) {
    return number_option(o, key, fallback, lo, hi);
  };
  const double b = num("brightness", 0, -0.5, 0.5), c = num("contrast", 1, 0.5, 1.75);
  const double s = num("saturation", 1, 0, 2), sh = num("shadows", 0, -0.5, 0.5);
  const double hi = num("highlights", 0, -0.5, 0.5), cv = num("curve", 0, -1, 1);
  const double t = num("temperature", 0, -0.5, 0.5), ta = num("tint_amount", 0, 0, 0.5);
  std::array<double, 3> tint{1, 1, 1};
  if (o.contains("tint_color")) {
    for (int i = 0; i < 3; ++i) tint[i] = o["tint_color"][i].get<double>();
  }
  const auto clamp01 = [](double x) { return std::min(1.0, std::max(0.0, x)); };
  double x1[3], x[3];
  for (int i = 0; i < 3; ++i) x1[i] = (in[i] / 255.0 + b - 0.5) * c + 0.5;
  const double l1 = 0.299 * x1[0] + 0.587 * x1[1] + 0.114 * x1[2];
  for (int i = 0; i < 3; ++i) x[i] = clamp01(l1 + (x1[i] - l1) * s);
  const double l2 = clamp01(0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2]);
  const double d = l2 * l2 * hi * 0.55 + (1 - l2) * (1 - l2) * sh * 0.55;
  for (double& v : x) {
    v = v + d;
    if (std::fabs(cv) > 0.000001 && cv > 0) {
      const double u = clamp01(v);
      v = clamp01(v + (u * u * (3 - 2 * u) - v) * cv);
    } else if (std::fabs(cv) > 0.000001) {
      v = clamp01(v + ((v - 0.5) * 0.62 + 0.5 - v) * std::fabs(cv));
    }
  }
  x[0] = x[0] + 0.18 * t;
  x[2] = x[2] - 0.18 * t;
  Pixel out{0, 0, 0, in[3]};
  for (int i = 0; i < 3; ++i) {
    x[i] = x[i] + (2 * tint[i] * x[i] - x[i]) * ta;
    out[i] = to_u8(clamp01(x[i]) * 255);
  }
  return out;
}

TEST(ColorAdjust, EveryPixelMatchesThePlainSteps) {
  const std::vector<Json> cases = {
      Json{{"brightness", 0.13}, {"contrast", 1.6}, {"saturation", 1.7}},
      Json{{"shadows", 0.4}, {"highlights", -0.3}, {"curve", 0.8}, {"temperature", 0.2}},
      Json{{"contrast", 0.6}, {"saturation", 0.3}, {"curve", -0.45}, {"temperature", -0.37}},
      Json{{"brightness", -0.2},
           {"highlights", 0.5},
           {"tint_amount", 0.35},
           {"tint_color", {0.9, 0.2, 0.55, 0}}},
      Json{{"saturation", 2}, {"shadows", -0.5}, {"curve", 1}, {"tint_amount", 0.5}},
  };
  // An even and an odd number of pixels.
  for (const Rgba8Image& src :
       {varied_image(), image_of(7, 3, std::vector<Pixel>(21, {9, 200, 130, 4}))}) {
    for (const Json& options : cases) {
      auto out = run_color_adjust(src, options);
      ASSERT_TRUE(out.ok());
      for (std::uint32_t y = 0; y < src.height; ++y) {
        for (std::uint32_t x = 0; x < src.width; ++x) {
          ASSERT_EQ(pixel_at(*out, x, y), reference_pass(pixel_at(src, x, y), options))
              << options.dump() << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ColorAdjust, ClampedOptionsActAsTheirBounds) {
  const Rgba8Image src = varied_image();
  const std::vector<std::pair<Json, Json>> same = {
      {{{"contrast", 3}}, {{"contrast", 1.75}}},      {{{"saturation", -1}}, {{"saturation", 0}}},
      {{{"brightness", -9}}, {{"brightness", -0.5}}}, {{{"curve", 5}}, {{"curve", 1}}},
      {{{"tint_amount", 2}}, {{"tint_amount", 0.5}}}, {{{"sharpness", 40}}, {{"sharpness", 2}}},
  };
  for (const auto& [given, bound] : same) {
    auto a = run_color_adjust(src, given);
    auto b = run_color_adjust(src, bound);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(a->pixels == b->pixels) << given.dump();
  }
}

TEST(ColorAdjust, RefusesAMalformedTint) {
  const Rgba8Image src = image_of(1, 1, {{1, 2, 3, 4}});
  const std::string shape = "tint_color must have four RGBA numbers";
  const std::string invalid = "Invalid tint_color";
  const std::vector<std::pair<Json, std::string>> cases = {
      {"white", shape},
      {nullptr, shape},
      {1, shape},
      {Json::object(), shape},
      {true, shape},
      {{1, 1, 1}, invalid},
      {{1, 1, 1, 1, 1}, invalid},
      {Json::array(), invalid},
      {{1, 1, 1, 2}, invalid},
      {{1, -0.01, 1, 1}, invalid},
      {{1, 1, "1", 1}, invalid},
      {{1, 1, nullptr, 1}, invalid},
  };
  for (const auto& [tint, message] : cases) {
    auto out = run_color_adjust(src, Json{{"tint_color", tint}, {"tint_amount", 0.2}});
    ASSERT_FALSE(out.ok()) << tint.dump();
    EXPECT_EQ(out.error(), message) << tint.dump();
  }
  // The fourth number only has to lie within 0 ... 1.
  for (double alpha : {0.0, 0.3, 1.0}) {
    EXPECT_TRUE(run_color_adjust(src, Json{{"tint_color", {0.5, 0.5, 0.5, alpha}}}).ok());
  }
}

TEST(ColorAdjust, SharpeningReadsUnsharpenedNeighboursAndRepeatsEdges) {
  // A grey 3 x 3 with a bright centre. Every edge and corner pixel sees seven 100s and the centre
  // (clamped positions repeat the pixel or its edge neighbours): m = 900 / 8, so
  // 100 + (100 - 112.5) x 0.5 = 93.75. The centre sees eight 100s: 200 + 100 x 0.5 = 250.
  std::vector<Pixel> pixels(9, Pixel{100, 100, 100, 255});
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i][3] = static_cast<std::uint8_t>(i * 20);
  pixels[4] = {200, 200, 200, 17};
  auto out = run_color_adjust(image_of(3, 3, pixels), Json{{"sharpness", 0.5}});
  ASSERT_TRUE(out.ok());
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      const std::uint8_t v = (x == 1 && y == 1) ? 250 : 94;
      const Pixel& in = pixels[y * 3 + x];
      EXPECT_EQ(pixel_at(*out, x, y), (Pixel{v, v, v, in[3]})) << x << "," << y;
    }
  }
}

TEST(ColorAdjust, SharpeningMatchesThePlainRule) {
  // With the other options at their defaults the first pass gives the source back, so the
  // sharpening of the source itself is the expected result. Sizes cover one row, one column and
  // an odd width.
  for (auto size : {std::pair{64u, 64u}, std::pair{9u, 1u}, std::pair{1u, 7u}, std::pair{5u, 3u}}) {
    const std::uint32_t w = size.first, h = size.second;
    Rgba8Image src = varied_image();
    src.width = w;
    src.height = h;
    src.pixels.resize(std::size_t{w} * h * 4);
    const double k = 0.83;
    auto out = run_color_adjust(src, Json{{"sharpness", k}});
    ASSERT_TRUE(out.ok());
    const auto unit = [&](std::int64_t x, std::int64_t y, int c) {
      x = std::clamp<std::int64_t>(x, 0, w - 1);
      y = std::clamp<std::int64_t>(y, 0, h - 1);
      return src.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[c] / 255.0;
    };
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        Pixel expected{};
        for (int c = 0; c < 3; ++c) {
          const double sum = unit(x - 1, y - 1, c) + unit(x, y - 1, c) + unit(x + 1, y - 1, c) +
                             unit(x - 1, y, c) + unit(x + 1, y, c) + unit(x - 1, y + 1, c) +
                             unit(x, y + 1, c) + unit(x + 1, y + 1, c);
          const double own = unit(x, y, c);
          expected[c] = to_u8(std::clamp(own + (own - sum * 0.125) * k, 0.0, 1.0) * 255.0);
        }
        expected[3] = src.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[3];
        ASSERT_EQ(pixel_at(*out, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                  expected)
            << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

TEST(ColorAdjust, SharpeningLeavesFlatAreasAndRunsOnlyAboveTheThreshold) {
  // Flat images and a single pixel: the eight samples equal the pixel.
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{5u, 4u}, std::pair{1u, 6u}}) {
    const Rgba8Image flat = image_of(w, h, std::vector<Pixel>(w * h, Pixel{37, 180, 90, 66}));
    auto out = run_color_adjust(flat, Json{{"sharpness", 2}});
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out->pixels == flat.pixels) << w << "x" << h;
  }
  const Rgba8Image src = varied_image();
  auto plain = run_color_adjust(src, Json::object());
  auto at_threshold = run_color_adjust(src, Json{{"sharpness", 0.001}});
  // A change below half a byte cannot show, so the pass is observed at a strength that shows.
  auto above = run_color_adjust(src, Json{{"sharpness", 0.05}});
  ASSERT_TRUE(plain.ok() && at_threshold.ok() && above.ok());
  EXPECT_TRUE(at_threshold->pixels == plain->pixels);
  EXPECT_FALSE(above->pixels == plain->pixels);
  // Alpha survives both passes.
  auto strong = run_color_adjust(src, Json{{"sharpness", 2}, {"contrast", 1.5}, {"curve", -0.7}});
  ASSERT_TRUE(strong.ok());
  for (std::size_t i = 3; i < src.pixels.size(); i += 4) {
    ASSERT_EQ(strong->pixels[i], src.pixels[i]) << i;
  }
}

// The tool adjusts the loaded image itself: the same pixels as into a second image, and a refused
// option leaves the image untouched.
TEST(ColorAdjust, InPlaceGivesTheSamePixels) {
  const std::vector<Json> cases = {
      Json::object(),
      Json{{"brightness", 0.13}, {"contrast", 1.6}, {"saturation", 1.7}, {"curve", 0.8}},
      Json{{"temperature", -0.37}, {"tint_amount", 0.35}, {"tint_color", {0.9, 0.2, 0.55, 0}}},
      Json{{"contrast", 0.6}, {"sharpness", 1.5}},
      Json{{"sharpness", 2}, {"curve", -0.45}},
  };
  for (const Rgba8Image& src :
       {varied_image(), image_of(7, 3, std::vector<Pixel>(21, {9, 200, 130, 4})),
        image_of(1, 1, {{1, 2, 3, 4}})}) {
    for (const Json& options : cases) {
      SCOPED_TRACE(options.dump() + " on " + std::to_string(src.width) + " x " +
                   std::to_string(src.height));
      auto copied = run_color_adjust(src, options);
      ASSERT_TRUE(copied.ok());
      Rgba8Image image = src;
      ASSERT_TRUE(color_adjust_in_place(image, options).ok());
      EXPECT_TRUE(image.pixels == copied->pixels);
    }
  }
  Rgba8Image image = varied_image();
  const auto refused = color_adjust_in_place(image, Json{{"brightness", 0.2}, {"tint_color", 1}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "tint_color must have four RGBA numbers");
  EXPECT_TRUE(image.pixels == varied_image().pixels);
}

}  // namespace
}  // namespace morvane
