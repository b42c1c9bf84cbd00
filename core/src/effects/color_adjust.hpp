#pragma once

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

Result<Rgba8Image> run_color_adjust(const Rgba8Image& source, const RequestOptions& options);

}  // namespace morvane
