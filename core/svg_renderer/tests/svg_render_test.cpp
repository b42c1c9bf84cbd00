// The renderer helper's pixel rules: the raster side of a document side and the
// un-premultiplication of cairo's pixels.

#include "svg_render.hpp"

#include <gtest/gtest.h>

#include <array>

namespace morvane {
namespace {

TEST(SvgRender, RasterSideRule) {
  const std::pair<double, std::uint32_t> cases[] = {
      {10.5, 11}, {0.2, 1}, {0.5, 1}, {2.5, 3}, {-7.0, 1}, {0.0, 1}, {1e12, 0xFFFFFFFFu}};
  for (auto [side, expected] : cases) EXPECT_EQ(svg_raster_side(side), expected) << side;
}

TEST(SvgRender, UnpremultiplyFormula) {
  struct Case {
    std::array<std::uint8_t, 4> bgra;  // premultiplied, cairo byte order
    std::array<int, 4> rgba;
  };
  const Case cases[] = {
      {{0, 0, 128, 128}, {255, 0, 0, 128}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, 1, 2}, {128, 0, 0, 2}},  // (255 + 1) div 2
      {{10, 20, 30, 255}, {30, 20, 10, 255}},
      {{0, 0, 200, 100}, {255, 0, 0, 100}},  // capped at 255
      {{33, 66, 99, 199},
       {(99 * 255 + 99) / 199, (66 * 255 + 99) / 199, (33 * 255 + 99) / 199, 199}},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 4> px = c.bgra;
    unpremultiply_bgra_to_rgba(px);
    EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), c.rgba);
  }
}

}  // namespace
}  // namespace morvane
