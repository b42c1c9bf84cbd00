#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/options.hpp"
#include "base/result.hpp"
#include "codecs/encode_image.hpp"
#include "codecs/rgba8_image.hpp"

namespace morvane {

Result<EncodedFile> run_compress(const Rgba8Image& image, std::span<const std::uint8_t> raw_input,
                                 const std::filesystem::path& input, const RequestOptions& options);

// The encoder the choice calls for each candidate: image, format text, options -> bytes.
using CandidateEncoder =
    std::function<Result<Bytes>(const Rgba8Image&, std::string_view, const RequestOptions&)>;

// run_compress with the encoder given (encode_image in the engine; a stand-in in tests).
Result<EncodedFile> run_compress_with(const Rgba8Image& image,
                                      std::span<const std::uint8_t> raw_input,
                                      const std::filesystem::path& input,
                                      const RequestOptions& options,
                                      const CandidateEncoder& encode);

// The input's own format text: its extension, lower-cased by the full Unicode mapping, when it
// has a non-empty one that is valid UTF-8; else "png".
std::string input_format_text(const std::filesystem::path& input);

}  // namespace morvane
