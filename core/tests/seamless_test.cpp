#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/options.hpp"
#include "effects/seamless.hpp"
#include "image/compose.hpp"
#include "image/resize.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::noise_image;

// A high-contrast pattern that repeats every `period` pixels along x (and along y when
// `repeat_y`), and at no smaller offset.
Rgba8Image periodic_image(std::uint32_t w, std::uint32_t h, std::uint32_t period, bool repeat_y) {
  const Rgba8Image tile = noise_image(period, repeat_y ? period : h, 99);
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* t = tile.at(x % period, repeat_y ? y % period : y);
      std::copy(t, t + 4, img.at(x, y));
    }
  }
  return img;
}

Result<Rgba8Image> seamless(const Rgba8Image& img, const std::string& options) {
  return run_seamless(img, Json::parse(options));
}

Rgba8Image seamless_ok(const Rgba8Image& img, const std::string& options) {
  auto r = seamless(img, options);
  EXPECT_TRUE(r.ok()) << options << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : Rgba8Image();
}

// Rounded mean as the blend computes it with m = 0.5: p + (q - p) / 2, halves away from zero.
std::uint8_t rounded_mean(int p, int q) {
  return static_cast<std::uint8_t>(std::round(p + (q - p) * 0.5));
}

TEST(Seamless, RefusesSmallImagesAndUnknownModes) {
  struct Case {
    std::uint32_t w, h;
    const char* options;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {7, 100, "{}", "Image must be at least 8 \u00d7 8 pixels"},
      {100, 7, "{}", "Image must be at least 8 \u00d7 8 pixels"},
      {7, 7, R"({"texture_mode":"bogus"})", "Image must be at least 8 \u00d7 8 pixels"},
      {8, 8, "{}", nullptr},
      {8, 8, R"({"texture_mode":"bogus"})", "Unsupported texture mode"},
      {8, 8, R"({"texture_mode":"Auto"})", "Unsupported texture mode"},
      {8, 8, R"({"texture_mode":""})", "Unsupported texture mode"},
      {8, 8, R"({"texture_mode":5})", nullptr},
      {8, 8, R"({"texture_mode":"organic"})", nullptr},
      {8, 8, R"({"texture_mode":"structured"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Rgba8Image img = noise_image(c.w, c.h, 1);
    auto r = seamless(img, c.options);
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->width, c.w);
      EXPECT_EQ(r->height, c.h);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Seamless, BlendOnlyOnEightByEightMeetsAtTheRoundedMean) {
  const Rgba8Image src = noise_image(8, 8, 2);
  const Rgba8Image out = seamless_ok(src, R"({"texture_mode":"organic","auto_search":false})");
  // Band round(8 x 0.3 x 0.5) = 1: the x pass averages columns 0 and 7, then the y pass rows 0
  // and 7 of that result.
  Rgba8Image expected = src;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (int c = 0; c < 4; ++c) {
      const std::uint8_t m = rounded_mean(src.at(0, y)[c], src.at(7, y)[c]);
      expected.at(0, y)[c] = expected.at(7, y)[c] = m;
    }
  }
  const Rgba8Image after_x = expected;
  for (std::uint32_t x = 0; x < 8; ++x) {
    for (int c = 0; c < 4; ++c) {
      const std::uint8_t m = rounded_mean(after_x.at(x, 0)[c], after_x.at(x, 7)[c]);
      expected.at(x, 0)[c] = expected.at(x, 7)[c] = m;
    }
  }
  EXPECT_EQ(out.pixels, expected.pixels);
}

TEST(Seamless, AxesChooseTheBlendPasses) {
  const Rgba8Image src = noise_image(8, 8, 3);
  const std::string base = R"({"texture_mode":"organic","auto_search":false,"axes":)";
  struct Case {
    const char* axes;
    bool x, y;
  };
  const Case cases[] = {{R"("x")", true, false}, {R"("y")", false, true}, {R"("both")", true, true},
                        {R"("z")", true, true},  {R"("xy")", true, true}, {R"("")", true, true},
                        {R"("X")", true, true},  {"5", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.axes);
    const Rgba8Image out = seamless_ok(src, base + c.axes + "}");
    bool column_edges_changed = false, row_edges_changed = false, inside_changed = false;
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        const bool differs = !std::equal(out.at(x, y), out.at(x, y) + 4, src.at(x, y));
        const bool col_edge = x == 0 || x == 7, row_edge = y == 0 || y == 7;
        if (differs && col_edge && !row_edge) column_edges_changed = true;
        if (differs && row_edge && !col_edge) row_edges_changed = true;
        if (differs && !col_edge && !row_edge) inside_changed = true;
      }
    }
    EXPECT_EQ(column_edges_changed, c.x);
    EXPECT_EQ(row_edges_changed, c.y);
    EXPECT_FALSE(inside_changed);
  }
}

TEST(Seamless, BandWidthAndStrength) {
  const Rgba8Image src = noise_image(9, 8, 4);
  const std::string base = R"({"texture_mode":"organic","auto_search":false,"axes":"x",)";
  // 100 % on a 9-pixel row: round(4.5) = 5, limited to 4; the middle column stays.
  const Rgba8Image wide = seamless_ok(src, base + R"("blend_width_percent":100})");
  for (std::uint32_t y = 0; y < 8; ++y) {
    EXPECT_TRUE(std::equal(wide.at(4, y), wide.at(4, y) + 4, src.at(4, y)));
  }
  bool fourth_pair_changed = false;
  for (std::uint32_t y = 0; y < 8; ++y) {
    if (!std::equal(wide.at(3, y), wide.at(3, y) + 4, src.at(3, y))) fourth_pair_changed = true;
  }
  EXPECT_TRUE(fourth_pair_changed);
  // No width or no strength: no effect.
  for (const char* opt : {R"("blend_width_percent":0})", R"("blend_strength":0})",
                          R"("blend_strength":-2})", R"("blend_width_percent":-10})"}) {
    EXPECT_EQ(seamless_ok(src, base + opt).pixels, src.pixels) << opt;
  }
  // Out-of-range values clamp.
  EXPECT_EQ(seamless_ok(src, base + R"("blend_width_percent":500})").pixels, wide.pixels);
  EXPECT_EQ(seamless_ok(src, base + R"("blend_strength":7})").pixels,
            seamless_ok(src, base + R"("blend_strength":1})").pixels);
}

TEST(Seamless, CurvesWeighTheSecondPair) {
  // Band 4 on an 8-pixel row; the pair at i = 1 (columns 1 and 6) holds 0 and 200, so its mix
  // m = 0.5 w (L = 0.75) moves them to 200 m and 200 - 200 m.
  Rgba8Image src = Rgba8Image::blank(8, 8);
  for (std::uint32_t y = 0; y < 8; ++y) {
    src.at(6, y)[0] = 200;
    for (std::uint32_t x = 0; x < 8; ++x) src.at(x, y)[3] = 255;
  }
  struct Case {
    const char* curve;
    std::uint8_t p, q;
  };
  const Case cases[] = {
      {R"("cosine")", 85, 115},  // w = 0.8536
      {R"("linear")", 75, 125},  // w = 0.75
      {R"("smooth")", 84, 116},  // w = 0.84375
      {R"("LINEAR")", 85, 115}, {R"("linea")", 85, 115}, {R"("lineal")", 85, 115}, {"5", 85, 115},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    const Rgba8Image out = seamless_ok(
        src, std::string(R"({"texture_mode":"organic","auto_search":false,"axes":"x",)") +
                 R"("blend_width_percent":100,"curve":)" + c.curve + "}");
    for (std::uint32_t y = 0; y < 8; ++y) {
      EXPECT_EQ(out.at(1, y)[0], c.p);
      EXPECT_EQ(out.at(6, y)[0], c.q);
      EXPECT_EQ(out.at(1, y)[3], 255);
    }
  }
}

TEST(FindRepeatOffset, FindsTheSmallestPeriod) {
  const Rgba8Image both = periodic_image(100, 100, 16, true);
  EXPECT_EQ(find_repeat_offset(both, Axis::X), 16u);
  EXPECT_EQ(find_repeat_offset(both, Axis::Y), 16u);
  const Rgba8Image x_only = periodic_image(100, 50, 16, false);
  EXPECT_EQ(find_repeat_offset(x_only, Axis::X), 16u);
  EXPECT_EQ(find_repeat_offset(x_only, Axis::Y), std::nullopt);
  const Rgba8Image small = periodic_image(40, 40, 3, true);
  EXPECT_EQ(find_repeat_offset(small, Axis::X), 3u);
  // A flat image repeats at the first candidate.
  Rgba8Image flat = Rgba8Image::blank(20, 20);
  EXPECT_EQ(find_repeat_offset(flat, Axis::X), 2u);
  // Too short to hold two periods: gmax is below 2.
  EXPECT_EQ(find_repeat_offset(Rgba8Image::blank(3, 9), Axis::X), std::nullopt);
  EXPECT_EQ(find_repeat_offset(noise_image(300, 300, 5), Axis::X), std::nullopt);
}

TEST(Seamless, PeriodFitCropsWholePeriodsAndResizesBack) {
  const Rgba8Image periodic = periodic_image(100, 100, 16, true);
  // Strength 0 leaves the blend without effect, so the result is the fitted image itself.
  const Rgba8Image fitted =
      resize_image(copy_rect(periodic, 2, 2, 96, 96), 100, 100, ResizeFilter::Lanczos3);
  for (const char* mode : {R"("structured")", R"("auto")"}) {
    SCOPED_TRACE(mode);
    const std::string options = std::string(R"({"blend_strength":0,"texture_mode":)") + mode + "}";
    EXPECT_EQ(seamless_ok(periodic, options).pixels, fitted.pixels);
  }
  // An axis that is not processed counts as repeating over its whole length: only x is cut.
  const Rgba8Image stripes = periodic_image(100, 50, 16, false);
  EXPECT_EQ(
      seamless_ok(stripes, R"({"blend_strength":0,"texture_mode":"structured","axes":"x"})").pixels,
      resize_image(copy_rect(stripes, 2, 0, 96, 50), 100, 50, ResizeFilter::Lanczos3).pixels);
  // Whole periods already: not resized.
  const Rgba8Image exact = periodic_image(96, 64, 16, true);
  EXPECT_EQ(seamless_ok(exact, R"({"blend_strength":0,"texture_mode":"structured"})").pixels,
            exact.pixels);
  // Blending follows the fit.
  EXPECT_NE(seamless_ok(periodic, R"({"texture_mode":"structured"})").pixels, fitted.pixels);
}

TEST(Seamless, ModesOnNoise) {
  const Rgba8Image noise = noise_image(64, 48, 6);
  const Rgba8Image blend_only =
      seamless_ok(noise, R"({"texture_mode":"organic","auto_search":false})");
  const Rgba8Image rolled = seamless_ok(noise, R"({"texture_mode":"organic"})");
  EXPECT_NE(rolled.pixels, blend_only.pixels);
  EXPECT_EQ(seamless_ok(noise, R"({"texture_mode":"structured"})").pixels, blend_only.pixels);
  EXPECT_EQ(seamless_ok(noise, R"({"texture_mode":"auto"})").pixels, rolled.pixels);
  EXPECT_EQ(seamless_ok(noise, "{}").pixels, rolled.pixels);
  EXPECT_EQ(seamless_ok(noise, R"({"auto_search":false})").pixels, blend_only.pixels);
  EXPECT_EQ(seamless_ok(noise, R"({"auto_search":0})").pixels, rolled.pixels);
  // Organic rolls even a periodic image.
  const Rgba8Image periodic = periodic_image(100, 100, 16, true);
  EXPECT_NE(seamless_ok(periodic, R"({"texture_mode":"organic","blend_strength":0})").pixels,
            seamless_ok(periodic, R"({"texture_mode":"structured","blend_strength":0})").pixels);
}

// Columns of one colour each, all different, except that column `cut` repeats column cut - 1:
// the only trial whose cut costs nothing along x.
Rgba8Image columns_with_invisible_cut(std::uint32_t w, std::uint32_t h, std::uint32_t cut) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::uint32_t x = 0; x < w; ++x) {
    const std::uint32_t c = x == cut ? cut - 1 : x;
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(c * 37);
      p[1] = static_cast<std::uint8_t>(c * 11 + 5);
      p[2] = static_cast<std::uint8_t>(255 - c * 3);
      p[3] = 255;
    }
  }
  return img;
}

TEST(Seamless, SeamSearchRollsTheCheapestTrialToTheEdge) {
  const std::uint32_t w = 61, h = 20;
  for (std::uint32_t seed : {1337u, 0u, 4294967295u}) {
    for (std::uint32_t k : {0u, 5u, 15u}) {
      const std::uint32_t cut = (seed * 1664525u + k * 1013904223u) % w;
      if (cut == 0) continue;  // needs a left neighbour inside the row for the fixture
      SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(k));
      const Rgba8Image src = columns_with_invisible_cut(w, h, cut);
      const Rgba8Image out =
          seamless_ok(src, R"({"texture_mode":"organic","axes":"x","blend_strength":0,"seed":)" +
                               std::to_string(seed) + "}");
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          ASSERT_TRUE(std::equal(out.at(x, y), out.at(x, y) + 4, src.at((x + cut) % w, y)));
        }
      }
    }
  }
}

TEST(Seamless, RollMovesRowsAlongY) {
  // Rows of one colour each; row `cut` repeats row cut - 1.
  const std::uint32_t w = 20, h = 53;
  const std::uint32_t seed = 77, k = 9;
  const std::uint32_t cut = (seed + k * 7919u) % h;
  ASSERT_NE(cut, 0u);
  Rgba8Image src = Rgba8Image::uninitialized(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t c = y == cut ? cut - 1 : y;
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = src.at(x, y);
      p[0] = static_cast<std::uint8_t>(c * 29);
      p[1] = static_cast<std::uint8_t>(c * 13 + 1);
      p[2] = static_cast<std::uint8_t>(c * 7);
      p[3] = 255;
    }
  }
  const Rgba8Image out =
      seamless_ok(src, R"({"texture_mode":"organic","axes":"y","blend_strength":0,"seed":77})");
  for (std::uint32_t y = 0; y < h; ++y) {
    ASSERT_TRUE(std::equal(out.row(y), out.row(y) + out.stride(), src.row((y + cut) % h)));
  }
}

TEST(Seamless, SeedIsClampedAndTruncated) {
  const Rgba8Image noise = noise_image(40, 40, 8);
  const auto run = [&](const char* seed) {
    return seamless_ok(noise, std::string(R"({"texture_mode":"organic","seed":)") + seed + "}")
        .pixels;
  };
  EXPECT_EQ(run("1337"), seamless_ok(noise, R"({"texture_mode":"organic"})").pixels);
  EXPECT_EQ(run("-5"), run("0"));
  EXPECT_EQ(run("4294967296"), run("4294967295"));
  EXPECT_EQ(run("3.9"), run("3"));
  EXPECT_EQ(run(R"("3")"), run("1337"));
  EXPECT_NE(run("0"), run("4294967295"));
}

}  // namespace
}  // namespace morvane
