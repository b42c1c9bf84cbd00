#pragma once

#include "codecs/rgba8_image.hpp"
#include "lib/options.hpp"
#include "lib/result.hpp"

namespace morvane {

// A tangent-space normal map of the same size. The options need not be an object.
Result<Rgba8Image> make_normal_map(const Rgba8Image& source, const Json& options);

}  // namespace morvane
