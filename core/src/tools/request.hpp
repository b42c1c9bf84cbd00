#pragma once
// A request's fields, read once: the tool, the input, the options, the output and the overwrite
// flag. Every tool reads them from here, never from the JSON by hand.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "tools/protocol.hpp"

namespace morvane {

struct ParsedRequest {
  const NativeRequest& json;  // the whole request, for keys only one tool reads
  ToolId tool;
  std::string tool_text;
  std::filesystem::path input{};  // empty for "capabilities", which reads nothing more
  std::string input_text{};
  const RequestOptions* options = nullptr;        // the request's object, or an empty one
  std::optional<std::filesystem::path> output{};  // "output" when it is text
  bool overwrite_input = false;
};

// "Missing tool", "Unsupported tool: <text>", "Missing input" and "options must be an object", in
// that order. "capabilities" answers before its input is read, so it parses without one.
Result<ParsedRequest> parse_request(const NativeRequest& request);

// "overwrite_input" when it is JSON true or false, else false.
bool overwrite_input_flag(const NativeRequest& request);

}  // namespace morvane
