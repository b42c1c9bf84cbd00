#pragma once
// Reading the quantize tool's options.

#include <optional>
#include <string>

#include "base/options.hpp"
#include "palette/palette_types.hpp"

namespace morvane {

enum class PaletteBuilder { Wuquant, Rgbquant, Neuquant };

// "color_count" (alias "colors", 2 ... 256, default 256), "alpha_threshold" (0 ... 255, default 0)
// and "dither_level" (alias "dither", 0 ... 8, default 0); fractions are truncated.
QuantizeOptions resolve_quantize_options(const RequestOptions& options);

// "algorithm": a text that is exactly "wuquant", "rgbquant" or "neuquant" picks that builder, any
// other text nothing (the caller refuses it); a missing key or another JSON type picks wuquant.
std::optional<PaletteBuilder> resolve_palette_builder(const RequestOptions& options);

}  // namespace morvane
