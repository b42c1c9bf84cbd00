#pragma once
// Count-weighted statistics of a list of bins.

#include <span>

#include "palette/palette_types.hpp"

namespace morvane {

// W is the sum of the counts and D = max(W, 1). Each mean is Σ channel × count ÷ D and each
// variance Σ count × (channel − mean)² ÷ D, both summed in list order. The result's count is W.
BoxStats compute_box_stats(std::span<const ColorBin> bins);

}  // namespace morvane
