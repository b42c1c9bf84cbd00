#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Encodes the image as "png", "jpg"/"jpeg", "webp", "exr" or "dds" (exact bytes); reads the
// options "quality" and "webp_lossy".
Result<Bytes> encode_image(const Rgba8Image& image, std::string_view format,
                           const RequestOptions& options);

// Encoded bytes and the format they are in: "png", "jpg", "webp", "exr", "dds", or for "compress"
// also the input's own extension; extras are keys the tool adds to its reply.
struct EncodedFile {
  Bytes bytes;
  std::string format;
  Json extras = Json::object();
};

// The "convert" tool: the image encoded in the format the "format" option names ("png" when
// absent).
Result<EncodedFile> run_convert(const Rgba8Image& image, std::span<const std::uint8_t> raw_input,
                                const std::filesystem::path& input, const RequestOptions& options);

}  // namespace morvane
