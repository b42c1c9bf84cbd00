#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/options.hpp"
#include "base/result.hpp"
#include "codecs/rgba8_image.hpp"

namespace morvane {

struct CompressionResult {
  Bytes bytes;
  std::string format;  // "png", "webp", "jpg", or the input's own extension
};

Result<CompressionResult> compress_image(const Rgba8Image& image,
                                         std::span<const std::uint8_t> raw_input,
                                         const std::filesystem::path& input,
                                         const RequestOptions& options);

// The encoder the choice calls for each candidate: image, format text, options -> bytes.
using CandidateEncoder =
    std::function<Result<Bytes>(const Rgba8Image&, std::string_view, const RequestOptions&)>;

// compress_image with the encoder given (encode_image in the engine; a stand-in in tests).
Result<CompressionResult> compress_image_with(const Rgba8Image& image,
                                              std::span<const std::uint8_t> raw_input,
                                              const std::filesystem::path& input,
                                              const RequestOptions& options,
                                              const CandidateEncoder& encode);

// The input's own format text: its extension, lower-cased by the full Unicode mapping, when it
// has a non-empty one that is valid UTF-8; else "png".
std::string input_format_text(const std::filesystem::path& input);

}  // namespace morvane
