#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "codecs/load_image.hpp"
#include "image/rgba8_image.hpp"
#include "image_fixtures.hpp"
#include "palette/neuquant.hpp"
#include "palette/quantize.hpp"
#include "palette/quantize_options.hpp"
#include "support/test_images.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

using testing::filled;

using Pixel = std::array<std::uint8_t, 4>;

bool same_pixels(const Rgba8Image& a, const Rgba8Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(), b.pixels.end());
}

// Five colours in five cells, with varied alpha.
Rgba8Image five_cells() {
  const Pixel colours[5] = {{0, 0, 0, 255},
                            {255, 255, 255, 200},
                            {200, 10, 10, 255},
                            {10, 200, 10, 1},
                            {80, 80, 240, 255}};
  Rgba8Image image = Rgba8Image::uninitialized(7, 3);
  for (std::uint32_t i = 0; i < 21; ++i) {
    std::copy(colours[(i * 3) % 5].begin(), colours[(i * 3) % 5].end(),
              image.pixels.begin() + i * 4);
  }
  return image;
}

TEST(QuantizeOptions, AliasesClampingAndTruncation) {
  struct Case {
    const char* options;
    std::uint32_t colors;
    std::uint32_t threshold;
    std::uint32_t dither;
  };
  const Case cases[] = {
      {R"({})", 256, 0, 0},
      {R"(null)", 256, 0, 0},
      {R"({"colors":1})", 2, 0, 0},
      {R"({"colors":300})", 256, 0, 0},
      {R"({"colors":7.9})", 7, 0, 0},
      {R"({"colors":"12"})", 256, 0, 0},
      {R"({"color_count":10,"colors":"12"})", 10, 0, 0},
      {R"({"color_count":10,"colors":20})", 20, 0, 0},
      {R"({"color_count":-4})", 2, 0, 0},
      {R"({"alpha_threshold":300})", 256, 255, 0},
      {R"({"alpha_threshold":12.7})", 256, 12, 0},
      {R"({"alpha_threshold":true})", 256, 0, 0},
      {R"({"dither":9})", 256, 0, 8},
      {R"({"dither":-1,"dither_level":5})", 256, 0, 0},
      {R"({"dither_level":3.99})", 256, 0, 3},
      {R"({"dither":false,"dither_level":4})", 256, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    QuantizeOptions q = resolve_quantize_options(Json::parse(c.options));
    EXPECT_EQ(q.color_count, c.colors);
    EXPECT_EQ(q.alpha_threshold, c.threshold);
    EXPECT_EQ(q.dither_level, c.dither);
  }
}

TEST(QuantizeImage, AlgorithmChoice) {
  const Rgba8Image image = five_cells();
  const Rgba8Image wu = *run_quantize(image, Json{{"algorithm", "wuquant"}, {"colors", 3}});
  for (const char* options :
       {R"({"colors":3})", R"({"colors":3,"algorithm":3})", R"({"colors":3,"algorithm":null})"}) {
    auto result = run_quantize(image, Json::parse(options));
    ASSERT_TRUE(result.ok()) << options;
    EXPECT_TRUE(same_pixels(*result, wu)) << options;
  }
  for (const char* name : {"WuQuant", "wuquant ", "", "median-cut"}) {
    auto result = run_quantize(image, Json{{"algorithm", name}});
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "Unsupported quantization algorithm");
  }
}

TEST(QuantizeImage, NothingAboveTheThresholdGivesTransparentBlack) {
  // The algorithm is not looked at when no pixel takes part.
  const Rgba8Image image = filled(9, 5, {40, 50, 60, 0});
  for (const char* algorithm : {"wuquant", "neuquant", "nonsense"}) {
    auto result = run_quantize(image, Json{{"algorithm", algorithm}, {"alpha_threshold", 1}});
    ASSERT_TRUE(result.ok()) << algorithm;
    EXPECT_TRUE(same_pixels(*result, Rgba8Image::blank(9, 5))) << algorithm;
  }
}

TEST(QuantizeImage, ImagesThatFitThePaletteComeBackUnchanged) {
  // One colour, and five colours in five cells: each cell's mean is its colour, so every builder
  // with room for them returns the image as it was, whatever the dithering.
  const Rgba8Image images[] = {filled(13, 7, {17, 130, 250, 255}), five_cells()};
  for (const Rgba8Image& image : images) {
    for (const char* algorithm : {"wuquant", "rgbquant", "neuquant"}) {
      if (image.width == 7 && std::string(algorithm) == "neuquant") continue;
      for (int dither : {0, 1, 3}) {
        auto result = run_quantize(image, Json{{"algorithm", algorithm}, {"dither", dither}});
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(same_pixels(*result, image))
            << image.width << " " << algorithm << " " << dither;
      }
    }
  }
  auto network = build_neuquant_palette(five_cells(), 0, 256);
  ASSERT_TRUE(network.has_value());
  EXPECT_EQ(network->size(), 256u);
}

TEST(QuantizeImage, NeuquantWithoutSamplesReturnsTheInput) {
  // Step 2 on 100 × 100: the only opaque pixel, at (1, 1), is never sampled.
  Rgba8Image image = filled(100, 100, {40, 50, 60, 0});
  std::fill_n(image.at(1, 1), 4, 255);
  auto result = run_quantize(image, Json{{"algorithm", "neuquant"}, {"alpha_threshold", 128}});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(same_pixels(*result, image));
}

TEST(QuantizeImage, ResultUsesAtMostTheRequestedColours) {
  Rgba8Image image = Rgba8Image::uninitialized(64, 48);
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x * y) % 256);
      p[3] = static_cast<std::uint8_t>(x < 4 ? 10 : 255);
    }
  }
  for (const char* algorithm : {"wuquant", "rgbquant", "neuquant"}) {
    for (int dither = 0; dither <= 8; ++dither) {
      SCOPED_TRACE(::testing::Message() << algorithm << " " << dither);
      auto result = run_quantize(image, Json{{"algorithm", algorithm},
                                             {"colors", 6},
                                             {"dither", dither},
                                             {"alpha_threshold", 128}});
      ASSERT_TRUE(result.ok());
      std::set<std::array<std::uint8_t, 3>> colours;
      for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
          const std::uint8_t* p = result->at(x, y);
          if (x < 4) {
            EXPECT_EQ((Pixel{p[0], p[1], p[2], p[3]}), (Pixel{0, 0, 0, 0}));
          } else {
            EXPECT_EQ(p[3], 255);
            colours.insert({p[0], p[1], p[2]});
          }
        }
      }
      EXPECT_LE(colours.size(), 6u);
      EXPECT_GE(colours.size(), 2u);
    }
  }
}

TEST(QuantizeImage, WholeRoadThroughTheEngine) {
  testing::TempDir dir;
  testing::ByteVec samples;
  for (int i = 0; i < 24 * 16; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(i * 37 % 256);
    samples.insert(samples.end(),
                   {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i % 24 * 10),
                    static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255)});
  }
  const auto input = dir.write("art.png", testing::encode_png(samples, 24, 16, 4));
  const auto output = dir / "art-quantize.png";

  Json request = {
      {"tool", "quantize"}, {"input", input.string()}, {"options", {{"algorithm", "Wuquant"}}}};
  Json reply = run_native_request(request, std::nullopt);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "Unsupported quantization algorithm");
  EXPECT_FALSE(std::filesystem::exists(output));

  const Json options = {
      {"algorithm", "rgbquant"}, {"colors", 5}, {"dither", 7}, {"alpha_threshold", 1}};
  request["options"] = options;
  reply = run_native_request(request, std::nullopt);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["output"], output.string());
  EXPECT_EQ(reply["width"], 24);
  EXPECT_EQ(reply["height"], 16);

  auto source = load_image(input);
  auto written = load_image(output);
  ASSERT_TRUE(source.ok() && written.ok());
  auto expected = run_quantize(*source, options);
  ASSERT_TRUE(expected.ok());
  EXPECT_TRUE(same_pixels(*written, *expected));
}

}  // namespace
}  // namespace morvane
