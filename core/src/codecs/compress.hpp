#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/options.hpp"
#include "base/result.hpp"
#include "codecs/encode_image.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

Result<EncodedFile> run_compress(const Rgba8Image& image, std::span<const std::uint8_t> raw_input,
                                 const std::filesystem::path& input, const RequestOptions& options);

// The encoder the choice calls for each candidate: image, format text, options -> bytes.
using CandidateEncoder =
    std::function<Result<Bytes>(const Rgba8Image&, std::string_view, const RequestOptions&)>;

// How the candidates are encoded: one after another, stopping at the first that fails, or all at
// once on the worker pool (the encoder is then called from several threads). The choice, its tie
// rule and the failure reported are the same either way.
enum class CandidateRun { OneAfterAnother, AtOnce };

// run_compress with the encoder given (encode_image in the engine; a stand-in in tests). The tool
// itself encodes its candidates at once.
Result<EncodedFile> run_compress_with(const Rgba8Image& image,
                                      std::span<const std::uint8_t> raw_input,
                                      const std::filesystem::path& input,
                                      const RequestOptions& options, const CandidateEncoder& encode,
                                      CandidateRun run = CandidateRun::OneAfterAnother);

// The input's own format text: its extension, lower-cased by the full Unicode mapping, when it
// has a non-empty one that is valid UTF-8; else "png".
std::string input_format_text(const std::filesystem::path& input);

}  // namespace morvane
