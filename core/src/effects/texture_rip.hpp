#pragma once

#include "codecs/rgba8_image.hpp"
#include "lib/options.hpp"
#include "lib/result.hpp"

namespace morvane {

Result<Rgba8Image> rip_texture(const Rgba8Image& source, const RequestOptions& options);

}  // namespace morvane
