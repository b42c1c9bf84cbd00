#pragma once

#include <string_view>

#include "base/bytes.hpp"
#include "base/options.hpp"
#include "base/result.hpp"
#include "codecs/rgba8_image.hpp"

namespace morvane {

// Encodes the image as "png", "jpg"/"jpeg", "webp", "exr" or "dds" (exact bytes); reads the
// options "quality" and "webp_lossy".
Result<Bytes> encode_image(const Rgba8Image& image, std::string_view format,
                           const RequestOptions& options);

}  // namespace morvane
