// Background removal: which pixels the border-connected fill removes, the soft edge and despill,
// the threshold for disagreeing corners and the mode refusal.

#include "effects/remove_background.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kBlack{0, 0, 0, 255};

Rgba8Image filled(std::uint32_t w, std::uint32_t h, Pixel colour) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    for (int c = 0; c < 4; ++c) img.pixels[i * 4 + c] = colour[c];
  }
  return img;
}

void put(Rgba8Image& img, std::uint32_t x, std::uint32_t y, Pixel colour) {
  for (int c = 0; c < 4; ++c) img.at(x, y)[c] = colour[c];
}

Pixel pixel_at(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

Rgba8Image run(const Rgba8Image& src, const Json& options) {
  auto out = remove_background(src, options);
  EXPECT_TRUE(out.ok()) << options.dump() << ": " << (out.ok() ? "" : out.error());
  return out.ok() ? std::move(out).value() : Rgba8Image{};
}

TEST(RemoveBackground, OneColourImageBecomesTransparentWithItsColoursKept) {
  for (auto [w, h] :
       {std::pair{1u, 1u}, std::pair{7u, 1u}, std::pair{1u, 5u}, std::pair{30u, 20u}}) {
    const Rgba8Image src = filled(w, h, Pixel{12, 150, 90, 255});
    const Rgba8Image out = run(src, Json::object());
    ASSERT_EQ(out.pixel_count(), src.pixel_count());
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        EXPECT_EQ(pixel_at(out, x, y), (Pixel{12, 150, 90, 0})) << w << "x" << h;
      }
    }
  }
}

// A 16 x 16 white image with a closed black outline from (3, 3) to (12, 12) around a near-white
// inside (251). The inside matches the background colour but is not connected to the border.
Rgba8Image boxed_pocket() {
  Rgba8Image img = filled(16, 16, kWhite);
  for (std::uint32_t i = 3; i <= 12; ++i) {
    put(img, i, 3, kBlack);
    put(img, i, 12, kBlack);
    put(img, 3, i, kBlack);
    put(img, 12, i, kBlack);
  }
  for (std::uint32_t y = 4; y <= 11; ++y) {
    for (std::uint32_t x = 4; x <= 11; ++x) put(img, x, y, Pixel{251, 251, 251, 255});
  }
  return img;
}

TEST(RemoveBackground, ClosedPocketStaysAndSoftensByStepsFromTheRemovedArea) {
  const Rgba8Image src = boxed_pocket();
  // Inside pixels two, three and four steps from the outside have matte 0 (colour within 0.7 t of
  // white), so m is the ramp e / 5; with despill 1 each channel is (251 - (1 - m) 255) / m.
  const Rgba8Image soft = run(src, Json{{"edge_softness", 4}, {"despill_strength", 1}});
  const Rgba8Image rounded_down = run(src, Json{{"edge_softness", 4.7}, {"despill_strength", 1}});
  EXPECT_TRUE(soft.pixels == rounded_down.pixels);
  struct Expect {
    std::uint32_t x;
    Pixel pixel;
  };
  const std::vector<Expect> along_row_7 = {
      {0, {255, 255, 255, 0}},   {2, {255, 255, 255, 0}},    {3, kBlack},  // matte 1: kept
      {4, {245, 245, 245, 102}}, {5, {248, 248, 248, 153}},  {6, {250, 250, 250, 204}},
      {7, {251, 251, 251, 255}}, {11, {245, 245, 245, 102}}, {15, {255, 255, 255, 0}},
  };
  for (const Expect& e : along_row_7) EXPECT_EQ(pixel_at(soft, e.x, 7), e.pixel) << e.x;
  // The pocket's corner pixel is two steps from the outside.
  EXPECT_EQ(pixel_at(soft, 4, 4), (Pixel{245, 245, 245, 102}));

  // Below 1 the soft edge is off: every pixel that stays keeps its colour and alpha.
  const Rgba8Image hard = run(src, Json{{"edge_softness", 0.9}, {"despill_strength", 1}});
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool inside_box = x >= 3 && x <= 12 && y >= 3 && y <= 12;
      Pixel expected = pixel_at(src, x, y);
      if (!inside_box) expected[3] = 0;
      EXPECT_EQ(pixel_at(hard, x, y), expected) << x << "," << y;
    }
  }
}

TEST(RemoveBackground, DiagonalTouchDoesNotConnect) {
  // (4, 4) is white, its four direct neighbours black; the diagonal ones are background.
  Rgba8Image src = filled(9, 9, kWhite);
  for (auto [x, y] : {std::pair{3u, 4u}, std::pair{5u, 4u}, std::pair{4u, 3u}, std::pair{4u, 5u}}) {
    put(src, x, y, kBlack);
  }
  const Rgba8Image out = run(src, Json{{"edge_softness", 0}});
  EXPECT_EQ(pixel_at(out, 4, 4), kWhite);
  EXPECT_EQ(pixel_at(out, 3, 3)[3], 0);
  EXPECT_EQ(pixel_at(out, 5, 5)[3], 0);
  EXPECT_EQ(pixel_at(out, 3, 4), kBlack);
}

TEST(RemoveBackground, NearlyTransparentPixelsCountAsBackgroundWhateverTheirColour) {
  // White corners, black everywhere else. A column of black pixels with alpha 6 and 5 reaches in
  // from the top border; alpha 7 needs the colour test and stays.
  Rgba8Image src = filled(8, 8, kBlack);
  for (auto [x, y] : {std::pair{0u, 0u}, std::pair{7u, 0u}, std::pair{0u, 7u}, std::pair{7u, 7u}}) {
    put(src, x, y, kWhite);
  }
  put(src, 3, 0, {0, 0, 0, 6});
  put(src, 3, 1, {0, 0, 0, 5});
  put(src, 3, 2, {0, 0, 0, 7});
  put(src, 5, 0, {0, 0, 0, 7});
  const Rgba8Image out = run(src, Json{{"edge_softness", 0}});
  EXPECT_EQ(pixel_at(out, 0, 0)[3], 0);
  EXPECT_EQ(pixel_at(out, 3, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixel_at(out, 3, 1), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixel_at(out, 3, 2), (Pixel{0, 0, 0, 7}));
  EXPECT_EQ(pixel_at(out, 5, 0), (Pixel{0, 0, 0, 7}));
  EXPECT_EQ(pixel_at(out, 1, 1), kBlack);
}

TEST(RemoveBackground, SeedsAllowTheMarginInnerPixelsDoNot) {
  // Grey 228 lies 27 / 255 = 0.106 from white: above t = 0.1, within 1.15 t.
  Rgba8Image src = filled(8, 8, kWhite);
  put(src, 3, 0, {228, 228, 228, 255});
  put(src, 3, 3, {228, 228, 228, 255});
  const Rgba8Image out = run(src, Json{{"edge_softness", 0}});
  EXPECT_EQ(pixel_at(out, 3, 0)[3], 0);
  EXPECT_EQ(pixel_at(out, 3, 3)[3], 255);
}

TEST(RemoveBackground, DisagreeingCornersNarrowTheTolerance) {
  // Corners black, white, red and blue (spread at least 0.3); the rest mid-grey, far from all.
  // Border pixels near black: 20 -> 0.078, 15 -> 0.059, 5 -> 0.0196, 4 -> 0.0157.
  Rgba8Image src = filled(8, 8, Pixel{128, 128, 128, 255});
  put(src, 0, 0, kBlack);
  put(src, 7, 0, kWhite);
  put(src, 0, 7, {255, 0, 0, 255});
  put(src, 7, 7, {0, 0, 255, 255});
  put(src, 2, 0, {20, 20, 20, 255});
  put(src, 3, 0, {15, 15, 15, 255});
  put(src, 4, 0, {5, 5, 5, 255});
  put(src, 5, 0, {4, 4, 4, 255});
  struct Case {
    double tolerance;                   // working t: 0.06 and 0.015
    std::array<std::uint8_t, 4> alpha;  // of (2, 0) ... (5, 0)
  };
  for (const Case& c : {Case{0.1, {255, 0, 0, 0}}, Case{0.015, {255, 255, 255, 0}}}) {
    const Rgba8Image out = run(src, Json{{"tolerance", c.tolerance}, {"edge_softness", 0}});
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(pixel_at(out, 2 + i, 0)[3], c.alpha[i]) << c.tolerance << " x=" << 2 + i;
    }
    EXPECT_EQ(pixel_at(out, 3, 3)[3], 255);
  }
}

TEST(RemoveBackground, TransparentCornersSampleAsBlack) {
  // Fully transparent corners give a black sample, so opaque black joins the background.
  Rgba8Image src = filled(10, 10, Pixel{200, 10, 10, 0});
  for (std::uint32_t x = 3; x < 7; ++x) put(src, x, 0, kBlack);
  put(src, 5, 5, {90, 90, 90, 255});
  const Rgba8Image out = run(src, Json{{"edge_softness", 0}});
  EXPECT_EQ(pixel_at(out, 4, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixel_at(out, 5, 5), (Pixel{90, 90, 90, 255}));
}

TEST(RemoveBackground, ModeMustBeSimple) {
  const Rgba8Image src = filled(4, 4, kWhite);
  for (const Json& mode : {Json("simple"), Json(1), Json(nullptr), Json::array()}) {
    EXPECT_TRUE(remove_background(src, Json{{"mode", mode}}).ok()) << mode.dump();
  }
  for (const char* mode : {"Simple", "ai", ""}) {
    auto out = remove_background(src, Json{{"mode", mode}});
    ASSERT_FALSE(out.ok()) << mode;
    EXPECT_EQ(out.error(), "Only Simple removal is supported. AI modes have been removed.");
  }
}

TEST(RemoveBackground, MaxSampleDistanceTakesEveryOrderedPair) {
  const std::vector<RgbaColor> dark = {{0, 0, 0, 255}, {10, 10, 10, 0}};
  const std::vector<RgbaColor> light = {{255, 255, 255, 255}};
  EXPECT_DOUBLE_EQ(max_sample_distance(dark, dark, 0.0), 10.0 / 255.0);
  EXPECT_DOUBLE_EQ(max_sample_distance(dark, light, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(max_sample_distance(light, light, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(max_sample_distance({}, light, 0.5), 0.5);
}

}  // namespace
}  // namespace morvane
