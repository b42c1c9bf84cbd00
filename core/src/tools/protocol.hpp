#pragma once
// The "morvane-native-v1" protocol: tool identifiers, the self-description and default paths.
// Replies are nlohmann::json objects, whose default map keeps keys in sorted order.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/options.hpp"

namespace morvane {

using NativeRequest = Json;
using NativeReply = Json;

enum class ToolId {
  Capabilities,
  Inspect,
  Pot,
  ScalePot,
  NormalMap,
  Compress,
  Convert,
  Quantize,
  ColorAdjust,
  Seamless,
  RemoveBackground,
  MaterialMaps,
  TextureRip,
  MeshOptimize,
};

inline constexpr std::string_view kProtocolName = "morvane-native-v1";
inline constexpr std::string_view kEngineVersion = "0.3.0";

// Exact match (whole text, letter case significant, no trimming).
std::optional<ToolId> parse_tool_id(std::string_view text);
std::string_view tool_id_text(ToolId id);

NativeReply capabilities_reply();

// The input path with its file name replaced by "<stem>-<tool>.<format>".
std::filesystem::path default_output_path(const std::filesystem::path& input, std::string_view tool,
                                          std::string_view format);

// The input's file name up to its last point ("" when the path has no file name).
std::string file_stem_text(const std::filesystem::path& input);

}  // namespace morvane
