#pragma once
// One row per tool: its identifier, where its result goes, its kind and its entry point. The kind
// says how much of the common road the tool takes.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "base/result.hpp"
#include "codecs/encode_image.hpp"
#include "effects/pot.hpp"
#include "image/rgba8_image.hpp"
#include "tools/mesh_optimize.hpp"
#include "tools/output_rule.hpp"
#include "tools/protocol.hpp"
#include "tools/request.hpp"

namespace morvane {

// Image in, image out: the road encodes the image as PNG, writes it and answers.
struct ImageToImage {
  Result<ImageWithExtras> (*run)(const Rgba8Image& image, const RequestOptions& options);
};

// Image in, the same image changed in place, with the keys it adds to the reply: the road then
// goes on as for ImageToImage, with no second image beside the first.
struct ImageInPlace {
  Result<Json> (*run)(Rgba8Image& image, const RequestOptions& options);
};

// Image in, encoded bytes out: the road writes the bytes and answers with their format. Before
// the run (for its default name) the output's format is only what the tool's output rule says.
// A tool may also answer straight from the input's bytes (`direct`, when set), before any image
// is made: nothing from it means the image is loaded and `run` as usual.
struct ImageToBytes {
  Result<EncodedFile> (*run)(const Rgba8Image& image, std::span<const std::uint8_t> raw_input,
                             const std::filesystem::path& input, const RequestOptions& options);
  std::optional<Result<DirectFile>> (*direct)(std::span<const std::uint8_t> raw_input,
                                              const std::filesystem::path& input,
                                              const RequestOptions& options) = nullptr;
};

// Answers on its own after the image is loaded, writing its own files if any.
struct ImageToReply {
  Result<NativeReply> (*run)(const ParsedRequest& request, const Rgba8Image& image,
                             std::span<const std::uint8_t> raw_input);
};

// Answers on its own from the input path; the input is never loaded as an image.
struct PathToReply {
  Result<NativeReply> (*run)(const ParsedRequest& request, const MeshOptimizerPath& mesh_optimizer);
};

struct ToolRow {
  ToolId id;
  OutputRule output;
  std::variant<ImageToImage, ImageInPlace, ImageToBytes, ImageToReply, PathToReply> entry;
};

// The row of a tool that runs (every tool but "capabilities"), or nullptr.
const ToolRow* find_tool_row(ToolId id);

// Where the tool's result goes: its row's rule; "capabilities" writes nothing.
const OutputRule& output_rule(ToolId id);

}  // namespace morvane
