#pragma once
// The mirrored cross-fade of the bands along opposite edges of a tile.

#include "image/rgba8_image.hpp"

namespace morvane {

enum class BlendCurve { Cosine, Linear, Smooth };

struct EdgeBlend {
  BlendCurve curve = BlendCurve::Cosine;
  double strength = 1.0;        // 0 ... 1
  double width_fraction = 0.3;  // 0 ... 1 of the axis length, half of it on each edge
};

// One pass along the rows (left edge against right) or along the columns (top against bottom).
// The pixel pair at i and n - 1 - i mixes towards each other by w(L) x strength x 0.5 with
// L = 1 - i / band. Every pixel belongs to at most one pair, so reading and writing in place gives
// the same result as reading from a snapshot of the image.
void blend_edges(Rgba8Image& image, const EdgeBlend& blend, bool along_x);

}  // namespace morvane
