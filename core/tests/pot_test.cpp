#include "effects/pot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"
#include "image_fixtures.hpp"
#include "support/test_images.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

using testing::filled;

constexpr const char* kTooLarge = "Image dimensions exceed safety limits";

// An image that only claims a size: the refusals must happen before any pixel is read or any
// buffer is made, so these never touch the (absent) pixels.
Rgba8Image claimed(std::uint32_t w, std::uint32_t h) {
  Rgba8Image img;
  img.width = w;
  img.height = h;
  return img;
}

TEST(PotTargetSide, Table) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* strategy;
    std::uint32_t cap, side, want;
  };
  const Case cases[] = {
      {"up", 0, 1, 1},
      {"down", 0, 1, 1},
      {"nearest", 0, 1, 1},
      {"up", 0, 3, 4},
      {"down", 0, 3, 2},
      {"up", 0, 256, 256},
      {"down", 0, 256, 256},
      {"nearest", 0, 256, 256},
      {"up", 0, 300, 512},
      {"down", 0, 300, 256},
      {"nearest", 0, 300, 256},
      {"nearest", 0, 200, 256},
      {"nearest", 0, 3, 4},  // a tie goes up
      {"nearest", 0, 6, 8},  // a tie goes up
      {"nearest", 0, 5, 4},
      {"nearest", 0, 7, 8},
      {"nearest", 0, 383, 256},
      {"nearest", 0, 384, 512},  // 384 - 256 == 512 - 384
      {"up", 100, 300, 64},
      {"up", 100, 50, 64},
      {"down", 100, 50, 32},
      {"up", 64, 300, 64},
      {"up", 1, 300, 1},
      {"down", 3, 300, 2},
      {"up", 16384, 9000, 16384},
      {"up", 0, 9000, 16384},
      {"down", 0, 7000, 4096},
      {"up", 0, 16385, 32768},
      // Past 2^31 the next power of two does not fit: the largest value stands in (and is
      // refused later); a cap still applies.
      {"up", 0, 0x80000001u, kMax},
      {"up", 16384, 0x80000001u, 16384},
      {"down", 0, kMax, 0x80000000u},
      {"nearest", 0, kMax, kMax},
      // Unrecognised strategies give 0, with or without a cap.
      {"UP", 0, 300, 0},
      {"", 0, 300, 0},
      {"up ", 0, 300, 0},
      {"Nearest", 100, 300, 0},
      {"round", 0, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pot_target_side(c.strategy, c.cap, c.side), c.want)
        << c.strategy << " cap " << c.cap << " side " << c.side;
  }
}

// Position of the first opaque pixel (the fitted image is opaque, the margin transparent).
std::pair<std::uint32_t, std::uint32_t> first_opaque(const Rgba8Image& img) {
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      if (img.at(x, y)[3] == 255) return {x, y};
    }
  }
  return {img.width, img.height};
}

TEST(Pot, WorkedExamplesOn300x200) {
  struct Case {
    Json options;
    std::uint32_t canvas_w, canvas_h;
    double scale;
    std::uint32_t off_x, off_y, pad_x, pad_y;
  };
  const Case cases[] = {
      {{{"strategy", "up"}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},
      {{{"strategy", "nearest"}}, 256, 256, 256.0 / 300.0, 0, 42, 0, 85},
      {{{"strategy", "down"}}, 256, 128, 128.0 / 200.0, 32, 0, 64, 0},
      {{{"strategy", "up"}, {"max_size", 100}}, 64, 64, 64.0 / 300.0, 0, 10, 0, 21},
      {Json::object(), 512, 256, 256.0 / 200.0, 64, 0, 128, 0},           // defaults
      {{{"strategy", 5}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},        // not text: "up"
      {{{"strategy", nullptr}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},  // not text: "up"
      {{{"max_size", "100"}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},    // text: no cap
      {{{"max_size", -3}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},       // below 0: no cap
      {{{"max_size", 0.5}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},      // 0 after truncation
      {{{"max_size", 20000}}, 512, 256, 256.0 / 200.0, 64, 0, 128, 0},    // counts as 16384
      {{{"max_size", 127.9}}, 64, 64, 64.0 / 300.0, 0, 10, 0, 21},        // 127 caps at 64
      {{{"max_size", 128}}, 128, 128, 128.0 / 300.0, 0, 21, 0, 43},
  };
  const Rgba8Image source = filled(300, 200, {40, 90, 160, 255});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto got = run_pot(source, c.options);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->image.width, c.canvas_w);
    EXPECT_EQ(got->image.height, c.canvas_h);
    EXPECT_EQ(got->extras["scale_factor"].get<double>(), c.scale);
    EXPECT_EQ(got->extras["padding"], Json::array({c.pad_x, c.pad_y}));
    EXPECT_EQ(got->extras["source_size"], Json::array({300, 200}));
    EXPECT_EQ(first_opaque(got->image), std::make_pair(c.off_x, c.off_y));
    // The fitted block is the canvas less the padding; everything else stays (0, 0, 0, 0).
    std::size_t opaque = 0, blank = 0;
    for (std::size_t i = 0; i < got->image.pixel_count(); ++i) {
      const std::uint8_t* p = &got->image.pixels[i * 4];
      if (p[3] == 255 && p[0] == 40 && p[1] == 90 && p[2] == 160) ++opaque;
      if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) ++blank;
    }
    const std::size_t fitted = std::size_t{c.canvas_w - c.pad_x} * (c.canvas_h - c.pad_y);
    EXPECT_EQ(opaque, fitted);
    EXPECT_EQ(blank, got->image.pixel_count() - fitted);
  }
}

TEST(Pot, PowerOfTwoInputIsKeptAsItIs) {
  Rgba8Image source = filled(256, 256, {1, 2, 3, 200});
  source.at(5, 7)[0] = 250;
  for (const char* strategy : {"up", "down", "nearest"}) {
    auto got = run_pot(source, Json{{"strategy", strategy}});
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->image.pixels, source.pixels);
    EXPECT_EQ(got->extras["scale_factor"].get<double>(), 1.0);
    EXPECT_EQ(got->extras["padding"], Json::array({0, 0}));
  }
  auto one = run_pot(filled(1, 1, {9, 9, 9, 9}), Json{{"strategy", "nearest"}});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->image.width, 1u);
  EXPECT_EQ(one->image.height, 1u);
}

TEST(Pot, PixelsKeepTheirOwnAlphaAndColourOnTheTransparentCanvas) {
  // 3 x 2 "up" fits unscaled into 4 x 2: partly transparent pixels keep colour and alpha, fully
  // transparent ones become (0, 0, 0, 0). A 4 x 2 image covers its canvas exactly: same rule.
  for (std::uint32_t w : {3u, 4u}) {
    Rgba8Image source = Rgba8Image::uninitialized(w, 2);
    const std::array<std::uint8_t, 4> px[] = {
        {200, 100, 50, 77}, {10, 20, 30, 0}, {255, 255, 255, 1}, {0, 128, 255, 255}};
    for (std::size_t i = 0; i < source.pixel_count(); ++i) {
      std::memcpy(&source.pixels[i * 4], px[i % 4].data(), 4);
    }
    auto got = run_pot(source, Json::object());
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->image.width, 4u);
    for (std::uint32_t y = 0; y < 2; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::array<std::uint8_t, 4> want;
        std::memcpy(want.data(), source.at(x, y), 4);
        if (want[3] == 0) want = {0, 0, 0, 0};
        std::array<std::uint8_t, 4> have;
        std::memcpy(have.data(), got->image.at(x, y), 4);
        EXPECT_EQ(have, want) << w << ": " << x << "," << y;
      }
    }
  }
}

TEST(Pot, RefusesCanvasesOutsideTheLimitsBeforeMakingThem) {
  struct Case {
    std::uint32_t w, h;
    Json options;
  };
  const Case cases[] = {
      {9000, 7000, {{"strategy", "up"}}},  // 16384 x 8192: too many pixels
      {300, 200, {{"strategy", "UP"}}},    // unknown strategies give a side of 0
      {300, 200, {{"strategy", ""}}},
      {300, 200, {{"strategy", "nearest "}}},
  };
  for (const auto& c : cases) {
    Rgba8Image source = c.w * c.h < 100000 ? filled(c.w, c.h, {1, 1, 1, 255}) : claimed(c.w, c.h);
    auto got = run_pot(source, c.options);
    ASSERT_FALSE(got.ok()) << c.options.dump();
    EXPECT_EQ(got.error(), kTooLarge);
  }
}

TEST(ScalePot, Sizes) {
  struct Case {
    std::uint32_t w, h;
    Json options;
    std::uint32_t want_w, want_h;
  };
  const Case cases[] = {
      {64, 32, {{"factor", 0.5}}, 32, 16}, {64, 32, {{"factor", 2}}, 128, 64},
      {64, 32, {{"factor", 1}}, 64, 32},   {64, 32, {{"factor", "4"}}, 128, 64},
      {64, 32, Json::object(), 128, 64},   {64, 32, {{"factor", true}}, 128, 64},
      {4, 4, {{"factor", 3}}, 12, 12},     {16, 16, {{"factor", 0.3}}, 5, 5},
      {1, 1, {{"factor", 0.25}}, 1, 1},    {2, 8, {{"factor", 1e-300}}, 1, 1},
      {8, 2, {{"factor", 0.1875}}, 2, 1},  // 1.5 -> 2, 0.375 -> 1
      {4, 1, {{"factor", 2.625}}, 11, 3},  // 10.5 -> 11, 2.625 -> 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto got = run_scale_pot(filled(c.w, c.h, {7, 8, 9, 255}), c.options);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->width, c.want_w);
    EXPECT_EQ(got->height, c.want_h);
  }
}

TEST(ScalePot, EnlargementRepeatsPixelsAndReductionFilters) {
  Rgba8Image source = Rgba8Image::uninitialized(2, 2);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = std::uint8_t(i * 15);
  auto big = run_scale_pot(source, Json{{"factor", 2}});
  ASSERT_TRUE(big.ok());
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(0, std::memcmp(big->at(x, y), source.at(x / 2, y / 2), 4));
    }
  }
  // Halving a 2 x 1 black/white pair with Lanczos3 gives their mean, not one of them.
  Rgba8Image pair = filled(2, 1, {0, 0, 0, 255});
  std::memset(pair.at(1, 0), 255, 4);
  auto small = run_scale_pot(pair, Json{{"factor", 0.5}});
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(int{small->at(0, 0)[0]}, 128);
}

TEST(ScalePot, RefusalsInTheirOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::uint32_t w, h;
    Json options;
    const char* message;
  };
  const Case cases[] = {
      {300, 200, {{"factor", 0}}, "Image must already use power-of-two dimensions."},
      {300, 256, {{"factor", 2}}, "Image must already use power-of-two dimensions."},
      {256, 300, Json::object(), "Image must already use power-of-two dimensions."},
      {64, 64, {{"factor", 0}}, "Scale factor must be finite and positive"},
      {64, 64, {{"factor", -2}}, "Scale factor must be finite and positive"},
      {64, 64, {{"factor", -0.0}}, "Scale factor must be finite and positive"},
      {64, 64, {{"factor", inf}}, "Scale factor must be finite and positive"},
      {64, 64, {{"factor", std::nan("")}}, "Scale factor must be finite and positive"},
      {8192, 8192, {{"factor", 4}}, kTooLarge},
      {64, 64, {{"factor", 1e300}}, kTooLarge},
      {64, 64, {{"factor", 18446744073709551615ull}}, kTooLarge},
      {1, 1, {{"factor", 16385}}, kTooLarge},
      {8192, 16384, {{"factor", 1.0001}}, kTooLarge},  // 8193 x 16386
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto got = run_scale_pot(claimed(c.w, c.h), c.options);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.message);
  }
}

// The whole road: the request is answered with the canvas size and the three extra keys, and the
// written PNG holds the canvas.
TEST(PotRequest, ReplyCarriesTheCanvasAndTheExtras) {
  morvane::testing::TempDir dir;
  auto png = encode_image(filled(300, 200, {40, 90, 160, 255}), "png", Json::object());
  ASSERT_TRUE(png.ok());
  const auto input = dir.write("brick.png", *png);
  const auto output = dir / "out.png";

  Json reply = run_native_request(Json{{"tool", "pot"},
                                       {"input", input.string()},
                                       {"output", output.string()},
                                       {"options", {{"strategy", "nearest"}}}},
                                  std::nullopt);
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(reply["width"], 256);
  EXPECT_EQ(reply["height"], 256);
  EXPECT_EQ(reply["output_size"], Json::array({256, 256}));
  EXPECT_EQ(reply["padding"], Json::array({0, 85}));
  EXPECT_EQ(reply["source_size"], Json::array({300, 200}));
  EXPECT_EQ(reply["scale_factor"].get<double>(), 256.0 / 300.0);
  EXPECT_EQ(reply["name"], "brick-pot.png");
  std::vector<std::string> keys;
  for (auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bytes", "format", "height", "input", "name", "ok",
                                            "output", "output_size", "padding", "scale_factor",
                                            "source_size", "tool", "width"}));
  auto written = load_image(output);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->width, 256u);
  EXPECT_EQ(written->at(0, 41)[3], 0);
  EXPECT_EQ(written->at(0, 42)[3], 255);

  // "scale-pot" adds no keys, and a refused factor writes nothing.
  auto square = encode_image(filled(64, 32, {1, 2, 3, 255}), "png", Json::object());
  ASSERT_TRUE(square.ok());
  const auto pot_input = dir.write("tile.png", *square);
  Json scaled = run_native_request(Json{{"tool", "scale-pot"},
                                        {"input", pot_input.string()},
                                        {"output", (dir / "scaled.png").string()},
                                        {"options", {{"factor", 0.5}}}},
                                   std::nullopt);
  ASSERT_TRUE(scaled["ok"].get<bool>()) << scaled.dump();
  EXPECT_EQ(scaled["output_size"], Json::array({32, 16}));
  EXPECT_FALSE(scaled.contains("padding"));
  Json refused = run_native_request(Json{{"tool", "scale-pot"},
                                         {"input", pot_input.string()},
                                         {"output", (dir / "refused.png").string()},
                                         {"options", {{"factor", -1}}}},
                                    std::nullopt);
  EXPECT_EQ(refused["error"], "Scale factor must be finite and positive");
  EXPECT_FALSE(std::filesystem::exists(dir / "refused.png"));
}

}  // namespace
}  // namespace morvane
