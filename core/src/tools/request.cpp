#include "tools/request.hpp"

namespace morvane {

namespace {

const Json kNoOptions = Json::object();

}  // namespace

bool overwrite_input_flag(const NativeRequest& request) {
  return bool_option(request, "overwrite_input", false);
}

Result<ParsedRequest> parse_request(const NativeRequest& request) {
  if (!request.is_object()) return fail("Missing tool");
  auto tool_it = request.find("tool");
  if (tool_it == request.end() || !tool_it->is_string()) return fail("Missing tool");
  const std::string& tool_text = tool_it->get_ref<const std::string&>();
  auto tool = parse_tool_id(tool_text);
  if (!tool) return fail("Unsupported tool: " + tool_text);
  ParsedRequest parsed{.json = request, .tool = *tool, .tool_text = tool_text};
  if (*tool == ToolId::Capabilities) return parsed;

  auto input_it = request.find("input");
  if (input_it == request.end() || !input_it->is_string()) return fail("Missing input");
  parsed.input_text = input_it->get<std::string>();
  parsed.input = std::filesystem::path(parsed.input_text);

  parsed.options = &kNoOptions;
  if (auto it = request.find("options"); it != request.end()) {
    if (!it->is_object()) return fail("options must be an object");
    parsed.options = &*it;
  }

  if (auto it = request.find("output"); it != request.end() && it->is_string()) {
    parsed.output = std::filesystem::path(it->get<std::string>());
  }
  parsed.overwrite_input = overwrite_input_flag(request);
  return parsed;
}

}  // namespace morvane
