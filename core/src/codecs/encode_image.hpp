#pragma once

#include <filesystem>
#include <optional>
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

// An encoded file made straight from the input's bytes, with the image's size.
struct DirectFile {
  EncodedFile file;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The "convert" tool from the input file's bytes, where that does better than through the whole
// image, with the same answer: a PNG made into a JPEG (jpeg_from_png.hpp). Nothing when the
// input is to be loaded and converted as usual.
std::optional<Result<DirectFile>> convert_directly(std::span<const std::uint8_t> input,
                                                   const std::filesystem::path& path,
                                                   const RequestOptions& options);

}  // namespace morvane
