#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/options.hpp"
#include "base/rounding.hpp"
#include "effects/height_field.hpp"
#include "effects/normal_map.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::image_of;
using testing::noise_image;
using testing::pixel_at;

// A red ramp rising 51 per column (0.2 in height), three rows, opaque.
Rgba8Image red_ramp() {
  std::vector<std::array<std::uint8_t, 4>> px;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) px.push_back({static_cast<std::uint8_t>(51 * x), 0, 0, 255});
  }
  return image_of(5, 3, px);
}

Rgba8Image normal_of(const Rgba8Image& img, const char* options) {
  auto r = run_normal_map(img, Json::parse(options));
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

using Px = std::array<std::uint8_t, 4>;

TEST(HeightSample, ChannelsAndLuminance) {
  const std::uint8_t p[4] = {10, 20, 30, 40};
  EXPECT_EQ(height_sample(p, "red"), 10 / 255.0);
  EXPECT_EQ(height_sample(p, "green"), 20 / 255.0);
  EXPECT_EQ(height_sample(p, "blue"), 30 / 255.0);
  EXPECT_EQ(height_sample(p, "alpha"), 40 / 255.0);
  const double luma = ((0.299 * 10 + 0.587 * 20) + 0.114 * 30) / 255.0;
  for (const char* other : {"luminance", "Red", "RED", "", "red "}) {
    EXPECT_EQ(height_sample(p, other), luma) << other;
  }
  // Not a text: luminance.
  EXPECT_EQ(height_source_option(Json::parse(R"({"height_source":1})")), HeightSource::Luminance);
  EXPECT_EQ(height_source_option(Json::parse("7")), HeightSource::Luminance);
}

TEST(BoxBlur, ShortensWindowsAtTheBorders) {
  const std::vector<double> line = {0, 0, 1};
  HeightValues out = box_blur_field(line, 3, 1, 1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 1.0 / 3.0);
  EXPECT_EQ(out[2], 0.5);

  // Radius 0 is a copy.
  HeightValues copy = box_blur_field(line, 3, 1, 0);
  EXPECT_EQ(std::vector<double>(copy.begin(), copy.end()), line);
}

TEST(BoxBlur, MatchesDirectWindowMeans) {
  const std::uint32_t w = 13, h = 37;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(w * h);
  for (auto& x : v) x = u(rng);
  for (std::uint32_t r : {1u, 2u, 5u, 12u, 16u, 36u, 40u}) {
    SCOPED_TRACE(r);
    HeightValues got = box_blur_field(v, w, h, r);
    // Horizontal means, then vertical means of those, summed directly.
    std::vector<double> across(w * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const int lo = std::max(0, int(x) - int(r)), hi = std::min(int(w) - 1, int(x + r));
        double s = 0;
        for (int i = lo; i <= hi; ++i) s += v[y * w + i];
        across[y * w + x] = s / (hi - lo + 1);
      }
    }
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const int lo = std::max(0, int(y) - int(r)), hi = std::min(int(h) - 1, int(y + r));
        double s = 0;
        for (int i = lo; i <= hi; ++i) s += across[i * w + x];
        EXPECT_NEAR(got[y * w + x], s / (hi - lo + 1), 1e-12) << x << "," << y;
      }
    }
  }
}

TEST(ByteRounding, InlineRoundingMatchesTheEngineRule) {
  std::vector<double> values = {-1e300,
                                -256.0,
                                -0.5,
                                -0.49999999999999994,
                                -0.0,
                                0.0,
                                0.49999999999999994,
                                0.5,
                                1.5,
                                2.5,
                                127.5,
                                127.49999999999999,
                                254.49999999999997,
                                254.5,
                                255.0,
                                255.5,
                                1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-2.0, 258.0);
  for (int i = 0; i < 100000; ++i) values.push_back(u(rng));
  for (int i = 0; i <= 2 * 300; ++i) values.push_back(i * 0.5 - 20.0);
  for (double v : values) EXPECT_EQ(to_u8_inline(v), to_u8(v)) << v;
}

TEST(NormalMap, FlatImageFacesTheViewerAndKeepsAlpha) {
  std::vector<Px> px;
  for (int i = 0; i < 12; ++i) px.push_back({90, 90, 90, static_cast<std::uint8_t>(i * 20)});
  const Rgba8Image img = image_of(4, 3, px);
  for (const char* options :
       {"{}", R"({"edge_mode":"wrap","intensity":100,"blur":0})", R"({"height_source":"alpha"})"}) {
    SCOPED_TRACE(options);
    // Alpha varies here, so "alpha" is not flat: skip the colour test for it.
    const Rgba8Image n = normal_of(img, options);
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(n.at(x, y)[3], img.at(x, y)[3]);
        if (std::string(options).find("alpha") == std::string::npos) {
          EXPECT_EQ(pixel_at(n, x, y), (Px{128, 128, 255, img.at(x, y)[3]}));
        }
      }
    }
  }
  // "alpha" on an opaque image is flat whatever its colours.
  const Rgba8Image opaque = red_ramp();
  const Rgba8Image flat = normal_of(opaque, R"({"height_source":"alpha"})");
  for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(flat, x, 1), (Px{128, 128, 255, 255}));
}

TEST(NormalMap, RampWithClampAndWrap) {
  const Rgba8Image ramp = red_ramp();
  struct Case {
    const char* options;
    Px first, inner, last;
  };
  // Inner dx = 0.4 (nx = -2): red 13, blue 185. A clamped border has dx = 0.2 (nx = -1): red 37,
  // blue 218. Across the wrap dx = -0.6 (nx = 3): red 248, blue 168.
  const Case cases[] = {
      {R"({"height_source":"red","blur":0})",
       {37, 128, 218, 255},
       {13, 128, 185, 255},
       {37, 128, 218, 255}},
      {R"({"height_source":"red","blur":0,"edge_mode":"WRAP"})",
       {37, 128, 218, 255},
       {13, 128, 185, 255},
       {37, 128, 218, 255}},
      {R"({"height_source":"red","blur":0,"edge_mode":"wrap"})",
       {248, 128, 168, 255},
       {13, 128, 185, 255},
       {248, 128, 168, 255}},
      {R"({"height_source":"red","blur":0,"invert_x":true})",
       {218, 128, 218, 255},
       {242, 128, 185, 255},
       {218, 128, 218, 255}},
      {R"({"height_source":"red","blur":0,"invert_x":"true"})",
       {37, 128, 218, 255},
       {13, 128, 185, 255},
       {37, 128, 218, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Rgba8Image n = normal_of(ramp, c.options);
    for (std::uint32_t y = 0; y < 3; ++y) {
      EXPECT_EQ(pixel_at(n, 0, y), c.first);
      for (std::uint32_t x = 1; x < 4; ++x) EXPECT_EQ(pixel_at(n, x, y), c.inner);
      EXPECT_EQ(pixel_at(n, 4, y), c.last);
    }
  }
}

TEST(NormalMap, VerticalRampTiltsGreen) {
  // A ramp that rises downwards gives ny below 0; "invert_y" flips it.
  std::vector<Px> px;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 2; ++x) px.push_back({0, static_cast<std::uint8_t>(51 * y), 0, 255});
  }
  const Rgba8Image img = image_of(2, 5, px);
  EXPECT_EQ(pixel_at(normal_of(img, R"({"height_source":"green","blur":0})"), 1, 2),
            (Px{128, 13, 185, 255}));
  EXPECT_EQ(pixel_at(normal_of(img, R"({"height_source":"green","blur":0,"invert_y":true})"), 1, 2),
            (Px{128, 242, 185, 255}));
}

TEST(NormalMap, SinglePixelLinesHaveNoSlopeAcrossThem) {
  const Rgba8Image column = noise_image(1, 9, 5);
  const Rgba8Image row = noise_image(9, 1, 6);
  for (const char* options : {R"({"blur":0})", R"({"blur":0,"edge_mode":"wrap"})"}) {
    SCOPED_TRACE(options);
    const Rgba8Image nc = normal_of(column, options);
    for (std::uint32_t y = 0; y < 9; ++y) EXPECT_EQ(nc.at(0, y)[0], 128);
    const Rgba8Image nr = normal_of(row, options);
    for (std::uint32_t x = 0; x < 9; ++x) EXPECT_EQ(nr.at(x, 0)[1], 128);
  }
}

// The formulas written out plainly, pixel by pixel, with the engine's rounding.
Rgba8Image reference_normal_map(const Rgba8Image& img, HeightSource source, std::uint32_t radius,
                                double intensity, bool wrap, bool invert_x, bool invert_y) {
  const HeightField field = collect_height_field(img, source);
  const HeightValues h = box_blur_field(field.values, img.width, img.height, radius);
  const long w = img.width, ht = img.height;
  auto at = [&](long x, long y) { return h[y * w + x]; };
  Rgba8Image out = Rgba8Image::blank(img.width, img.height);
  for (long y = 0; y < ht; ++y) {
    for (long x = 0; x < w; ++x) {
      long right = x + 1, left = x - 1, below = y + 1, above = y - 1;
      if (right == w) right = wrap ? 0 : x;
      if (left < 0) left = wrap ? w - 1 : 0;
      if (below == ht) below = wrap ? 0 : y;
      if (above < 0) above = wrap ? ht - 1 : 0;
      double nx = -intensity * (at(right, y) - at(left, y));
      double ny = -intensity * (at(x, below) - at(x, above));
      if (invert_x) nx = -nx;
      if (invert_y) ny = -ny;
      const double len = std::sqrt(nx * nx + ny * ny + 1.0);
      std::uint8_t* p = out.at(x, y);
      p[0] = to_u8(clamp_double(nx / len * 0.5 + 0.5, 0.0, 1.0) * 255.0);
      p[1] = to_u8(clamp_double(ny / len * 0.5 + 0.5, 0.0, 1.0) * 255.0);
      p[2] = to_u8(std::min(1.0, (1.0 / len) * 0.5 + 0.5) * 255.0);
      p[3] = img.at(x, y)[3];
    }
  }
  return out;
}

TEST(NormalMap, MatchesThePlainFormulasOnNoise) {
  struct Case {
    const char* options;
    HeightSource source;
    std::uint32_t radius;
    double intensity;
    bool wrap, invert_x, invert_y;
  };
  const Case cases[] = {
      {"{}", HeightSource::Luminance, 1, 5.0, false, false, false},
      {R"({"blur":0,"intensity":0.37})", HeightSource::Luminance, 0, 0.37, false, false, false},
      {R"({"blur_radius":3,"edge_mode":"wrap","height_source":"green"})", HeightSource::Green, 3,
       5.0, true, false, false},
      {R"({"blur":0,"intensity":100,"invert_x":true,"invert_y":true,"height_source":"alpha"})",
       HeightSource::Alpha, 0, 100.0, false, true, true},
  };
  for (std::uint32_t w : {1u, 2u, 3u, 4u, 33u}) {
    const Rgba8Image img = noise_image(w, 17, w);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.options) + " width " + std::to_string(w));
      EXPECT_EQ(
          normal_of(img, c.options).pixels,
          reference_normal_map(img, c.source, c.radius, c.intensity, c.wrap, c.invert_x, c.invert_y)
              .pixels);
    }
  }
}

TEST(NormalMap, OptionsFallBackAndClamp) {
  const Rgba8Image img = noise_image(24, 20, 11);
  struct Case {
    const char* options;
    const char* same_as;
  };
  const Case cases[] = {
      {R"({"blur":0,"blur_radius":5})", R"({"blur_radius":0})"},
      {R"({"blur":"3","blur_radius":2})", R"({"blur_radius":2})"},
      {R"({"blur":null,"blur_radius":2})", R"({"blur_radius":2})"},
      {R"({"blur":40})", R"({"blur_radius":16})"},
      {R"({"blur_radius":2.7})", R"({"blur_radius":2})"},
      {R"({"blur_radius":0.9})", R"({"blur_radius":0})"},
      {R"({"blur_radius":-3})", R"({"blur_radius":0})"},
      {R"({"blur_radius":"4"})", R"({"blur_radius":1})"},
      {R"({"intensity":0})", R"({"intensity":0.01})"},
      {R"({"intensity":1000})", R"({"intensity":100})"},
      {R"({"intensity":"7"})", R"({"intensity":5})"},
      {R"({})", R"({"intensity":5,"blur_radius":1,"edge_mode":"clamp"})"},
      {R"({"height_source":"Red"})", R"({"height_source":"luminance"})"},
      {R"({"height_source":5})", R"({})"},
      {R"({"edge_mode":"wrap "})", R"({})"},
      {R"({"invert_y":1})", R"({})"},
      {"5", "{}"},
      {"[]", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(normal_of(img, c.options).pixels, normal_of(img, c.same_as).pixels);
  }
  // The fixture is sensitive to the options above.
  const char* distinct[] = {
      R"({"blur_radius":0})",       R"({"blur_radius":1})",    R"({"blur_radius":2})",
      R"({"blur_radius":16})",      R"({"intensity":0.01})",   R"({"intensity":100})",
      R"({"height_source":"red"})", R"({"edge_mode":"wrap"})", R"({"invert_y":true})"};
  for (std::size_t i = 0; i < std::size(distinct); ++i) {
    for (std::size_t j = i + 1; j < std::size(distinct); ++j) {
      EXPECT_NE(normal_of(img, distinct[i]).pixels, normal_of(img, distinct[j]).pixels)
          << distinct[i] << " vs " << distinct[j];
    }
  }
}

}  // namespace
}  // namespace morvane
