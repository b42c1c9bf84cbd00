#pragma once

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// The adjusted image, of the source's size.
Result<Rgba8Image> run_color_adjust(const Rgba8Image& source, const RequestOptions& options);

// The same adjustment made to the image itself, pixel for pixel the same; on a failure (of the
// options) the image is left as it was.
Status color_adjust_in_place(Rgba8Image& image, const RequestOptions& options);

}  // namespace morvane
