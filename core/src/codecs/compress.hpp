#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "codecs/rgba8_image.hpp"
#include "lib/bytes.hpp"
#include "lib/options.hpp"
#include "lib/result.hpp"

namespace morvane {

struct CompressionResult {
  Bytes bytes;
  std::string format;  // "png", "webp", "jpg", or the input's own extension
};

Result<CompressionResult> compress_image(const Rgba8Image& image,
                                         std::span<const std::uint8_t> raw_input,
                                         const std::filesystem::path& input,
                                         const RequestOptions& options);

}  // namespace morvane
