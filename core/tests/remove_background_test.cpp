// Background removal: which pixels the border-connected fill removes, the soft edge and despill,
// the threshold for disagreeing corners and the mode refusal.

#include "effects/remove_background.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/rounding.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::pixel_at;

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kBlack{0, 0, 0, 255};

void put(Rgba8Image& img, std::uint32_t x, std::uint32_t y, Pixel colour) {
  for (int c = 0; c < 4; ++c) img.at(x, y)[c] = colour[c];
}

Rgba8Image run(const Rgba8Image& src, const Json& options) {
  auto out = run_remove_background(src, options);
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

// The whole removal written out plainly from its rules (corner patches, threshold, seeds, fill,
// edge distances, matte), as a second opinion on the engine's version.
Rgba8Image reference_removal(const Rgba8Image& src, double tol, int k, double d) {
  const std::int64_t w = src.width, h = src.height;
  const auto dist = [](const std::uint8_t* p, const std::uint8_t* q) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += (double(p[c]) - q[c]) * (double(p[c]) - q[c]);
    return std::sqrt(sum / 3) / 255;
  };
  const std::int64_t l = std::clamp<std::int64_t>(std::llround(std::min(w, h) / 24.0), 1, 8);
  std::vector<RgbaColor> samples;
  for (auto [x0, y0] : {std::pair{0ll, 0ll}, {w - l, 0ll}, {0ll, h - l}, {w - l, h - l}}) {
    double sr = 0, sg = 0, sb = 0, sw = 0;
    for (std::int64_t y = y0; y < y0 + l; ++y) {
      for (std::int64_t x = x0; x < x0 + l; ++x) {
        const std::uint8_t* p = src.at(std::uint32_t(x), std::uint32_t(y));
        const double wt = p[3] / 255.0;
        sr += p[0] * wt, sg += p[1] * wt, sb += p[2] * wt, sw += wt;
      }
    }
    samples.push_back(sw == 0 ? RgbaColor{0, 0, 0, 255}
                              : RgbaColor{to_u8(sr / sw), to_u8(sg / sw), to_u8(sb / sw), 255});
  }
  double spread = 0;
  for (auto& a : samples) {
    for (auto& b : samples) spread = std::max(spread, dist(a.data(), b.data()));
  }
  const double t = spread >= 0.3 ? std::max(0.6 * tol, 0.015) : tol;
  const auto nearest = [&](const std::uint8_t* p) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      if (dist(p, samples[i].data()) < dist(p, samples[best].data())) best = i;
    }
    return samples[best];
  };
  const auto accept = [&](std::int64_t x, std::int64_t y, double limit) {
    const std::uint8_t* p = src.at(std::uint32_t(x), std::uint32_t(y));
    return p[3] <= 6 || dist(p, nearest(p).data()) <= limit;
  };
  std::vector<int> mark(w * h, 0);
  std::deque<std::int64_t> queue;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const bool border = y == 0 || y == h - 1 || x == 0 || x == w - 1;
      if (border && !mark[y * w + x] && accept(x, y, 1.15 * t)) {
        mark[y * w + x] = 1;
        queue.push_back(y * w + x);
      }
    }
  }
  const std::int64_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  while (!queue.empty()) {
    const std::int64_t i = queue.front();
    queue.pop_front();
    for (int n = 0; n < 4; ++n) {
      const std::int64_t x = i % w + dx[n], y = i / w + dy[n];
      if (x < 0 || y < 0 || x >= w || y >= h || mark[y * w + x]) continue;
      if (accept(x, y, t)) {
        mark[y * w + x] = 1;
        queue.push_back(y * w + x);
      }
    }
  }
  std::vector<int> edge(w * h, 255);
  if (k > 0) {
    for (std::int64_t i = 0; i < w * h; ++i) {
      if (mark[i]) edge[i] = 0, queue.push_back(i);
    }
    while (!queue.empty()) {
      const std::int64_t i = queue.front();
      queue.pop_front();
      if (edge[i] >= k) continue;
      for (int n = 0; n < 4; ++n) {
        const std::int64_t x = i % w + dx[n], y = i / w + dy[n];
        if (x < 0 || y < 0 || x >= w || y >= h || edge[y * w + x] <= edge[i] + 1) continue;
        edge[y * w + x] = edge[i] + 1;
        queue.push_back(y * w + x);
      }
    }
  }
  Rgba8Image out = src;
  for (std::int64_t i = 0; i < w * h; ++i) {
    std::uint8_t* q = out.pixels.data() + i * 4;
    if (mark[i]) {
      q[3] = 0;
    } else if (k > 0 && edge[i] <= k) {
      const RgbaColor s = nearest(q);
      const double u = std::clamp((dist(q, s.data()) - 0.7 * t) / (1.1 * t), 0.0, 1.0);
      const double m = std::max(u * u * (3 - 2 * u), double(edge[i]) / (k + 1));
      if (m > 0.02 && m < 0.999) {
        for (int c = 0; c < 3; ++c) q[c] = to_u8(q[c] + ((q[c] - (1 - m) * s[c]) / m - q[c]) * d);
      }
      q[3] = to_u8(m * q[3]);
    }
  }
  return out;
}

TEST(RemoveBackground, NoisyImagesMatchThePlainRules) {
  // Colours scattered around the background colour, so that many pixels sit near the threshold;
  // some nearly transparent; sizes that are not a multiple of four wide.
  struct Case {
    std::uint32_t w, h;
    int spread;
    Json options;
  };
  const std::vector<Case> cases = {
      {37, 29, 24, Json::object()},
      {64, 48, 40, Json{{"tolerance", 0.2}, {"edge_softness", 3}, {"despill_strength", 1}}},
      {23, 61, 60, Json{{"tolerance", 0.05}, {"edge_softness", 4}}},
      {50, 50, 90, Json{{"tolerance", 0.3}, {"edge_softness", 2}, {"despill_strength", 0.3}}},
      {3, 5, 20, Json{{"edge_softness", 1}}},
  };
  std::uint32_t state = 4242;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return int(state >> 16 & 0x7fff);
  };
  for (const Case& c : cases) {
    Rgba8Image src = filled(c.w, c.h, kWhite);
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
      const int base[3] = {190, 170, 140};
      for (int ch = 0; ch < 3; ++ch) {
        src.pixels[i * 4 + ch] =
            std::uint8_t(std::clamp(base[ch] + next() % (2 * c.spread + 1) - c.spread, 0, 255));
      }
      const int a = next() % 10;
      src.pixels[i * 4 + 3] = a == 0 ? std::uint8_t(next() % 9) : std::uint8_t(255 - a);
    }
    const Rgba8Image out = run(src, c.options);
    const double tol = number_option(c.options, "tolerance", 0.1, 0.015, 0.45);
    const int k = int(number_option(c.options, "edge_softness", 1, 0, 4));
    const double d = number_option(c.options, "despill_strength", 0.65, 0, 1);
    const Rgba8Image expected = reference_removal(src, tol, k, d);
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(pixel_at(out, x, y), pixel_at(expected, x, y))
            << c.options.dump() << " " << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
}

TEST(RemoveBackground, ToleranceIsInclusiveToTheLastBit) {
  // The tolerance is exactly the distance of a difference of 10 in one channel: that pixel is
  // background, one more unit of difference is not. Placed both within and after the runs of
  // four pixels that are tested together.
  const double tol = std::sqrt(100.0 / 3.0) / 255.0;
  Rgba8Image src = filled(11, 5, kWhite);
  const Pixel at_limit{245, 255, 255, 255};
  const Pixel beyond{245, 254, 255, 255};
  for (std::uint32_t x : {2u, 9u}) put(src, x, 2, at_limit);
  for (std::uint32_t x : {3u, 8u}) put(src, x, 2, beyond);
  const Rgba8Image out = run(src, Json{{"tolerance", tol}, {"edge_softness", 0}});
  for (std::uint32_t x : {2u, 9u}) EXPECT_EQ(pixel_at(out, x, 2)[3], 0) << x;
  for (std::uint32_t x : {3u, 8u}) EXPECT_EQ(pixel_at(out, x, 2)[3], 255) << x;
}

TEST(RemoveBackground, ModeMustBeSimple) {
  const Rgba8Image src = filled(4, 4, kWhite);
  for (const Json& mode : {Json("simple"), Json(1), Json(nullptr), Json::array()}) {
    EXPECT_TRUE(run_remove_background(src, Json{{"mode", mode}}).ok()) << mode.dump();
  }
  for (const char* mode : {"Simple", "ai", ""}) {
    auto out = run_remove_background(src, Json{{"mode", mode}});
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
