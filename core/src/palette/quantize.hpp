#pragma once
// The quantize tool: reduces an image to a palette of at most "color_count" colours built by
// "algorithm" (wuquant, rgbquant or neuquant), mapped with the error diffusion of "dither_level".

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// A new image of the source's size in which every pixel is a palette colour with its own alpha,
// or transparent black when its alpha is below "alpha_threshold". An image with no pixel at or
// above the threshold gives an all-zero image; neuquant without a single sample gives an unchanged
// copy. The one failure is "Unsupported quantization algorithm".
Result<Rgba8Image> run_quantize(const Rgba8Image& source, const RequestOptions& options);

}  // namespace morvane
