#include "effects/edge_blend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/rounding.hpp"

namespace morvane {

namespace {

double curve_weight(BlendCurve curve, double l) {
  switch (curve) {
    case BlendCurve::Linear:
      return l;
    case BlendCurve::Smooth:
      return (3.0 - 2.0 * l) * (l * l);
    case BlendCurve::Cosine:
      break;
  }
  return 0.5 - 0.5 * std::cos(std::numbers::pi * l);
}

inline void mix_pair(std::uint8_t* p, std::uint8_t* q, double m) {
  for (int c = 0; c < 4; ++c) {
    const double a = p[c];
    const double b = q[c];
    p[c] = to_u8_inline(a + (b - a) * m);
    q[c] = to_u8_inline(b + (a - b) * m);
  }
}

}  // namespace

void blend_edges(Rgba8Image& image, const EdgeBlend& blend, bool along_x) {
  const std::uint32_t n = along_x ? image.width : image.height;
  const double rounded = round_half_away(static_cast<double>(n) * blend.width_fraction * 0.5);
  const std::uint32_t band = std::min<std::uint32_t>(n / 2, static_cast<std::uint32_t>(rounded));
  if (band == 0) return;

  std::vector<double> mix(band);
  for (std::uint32_t i = 0; i < band; ++i) {
    const double l = clamp_double(1.0 - static_cast<double>(i) / band, 0.0, 1.0);
    mix[i] = curve_weight(blend.curve, l) * blend.strength * 0.5;
  }

  if (along_x) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t i = 0; i < band; ++i) {
        mix_pair(image.at(i, y), image.at(n - 1 - i, y), mix[i]);
      }
    }
  } else {
    for (std::uint32_t i = 0; i < band; ++i) {
      std::uint8_t* top = image.row(i);
      std::uint8_t* bottom = image.row(n - 1 - i);
      for (std::uint32_t x = 0; x < image.width; ++x) mix_pair(top + x * 4, bottom + x * 4, mix[i]);
    }
  }
}

}  // namespace morvane
