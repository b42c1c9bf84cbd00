#include "tools/protocol.hpp"

#include <string>

namespace morvane {

namespace {

struct ToolEntry {
  ToolId id;
  std::string_view text;
};

constexpr std::array<ToolEntry, 14> kTools{{
    {ToolId::Capabilities, "capabilities"},
    {ToolId::Inspect, "inspect"},
    {ToolId::Pot, "pot"},
    {ToolId::ScalePot, "scale-pot"},
    {ToolId::NormalMap, "normal-map"},
    {ToolId::Compress, "compress"},
    {ToolId::Convert, "convert"},
    {ToolId::Quantize, "quantize"},
    {ToolId::ColorAdjust, "color-adjust"},
    {ToolId::Seamless, "seamless"},
    {ToolId::RemoveBackground, "remove-background"},
    {ToolId::MaterialMaps, "material-maps"},
    {ToolId::TextureRip, "texture-rip"},
    {ToolId::MeshOptimize, "mesh-optimize"},
}};

}  // namespace

std::optional<ToolId> parse_tool_id(std::string_view text) {
  for (const auto& e : kTools) {
    if (e.text == text) return e.id;
  }
  return std::nullopt;
}

std::string_view tool_id_text(ToolId id) {
  for (const auto& e : kTools) {
    if (e.id == id) return e.text;
  }
  return {};
}

NativeReply capabilities_reply() {
  Json tools = Json::array();
  for (const auto& e : kTools) {
    if (e.id != ToolId::Capabilities) tools.push_back(e.text);
  }
  return Json{{"ok", true},
              {"product", "Morvane"},
              {"version", kEngineVersion},
              {"protocol", kProtocolName},
              {"tools", std::move(tools)}};
}

std::string file_stem_text(const std::filesystem::path& input) {
  std::string name = input.filename().string();
  if (name == "." || name == "..") return {};  // no file name
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::filesystem::path default_output_path(const std::filesystem::path& input, std::string_view tool,
                                          std::string_view format) {
  std::string name = file_stem_text(input);
  name += '-';
  name += tool;
  name += '.';
  name += format;
  std::filesystem::path out = input;
  std::string current = input.filename().string();
  if (!current.empty() && current != "." && current != "..") {
    out.replace_filename(name);
  } else {
    out /= name;
  }
  return out;
}

}  // namespace morvane
