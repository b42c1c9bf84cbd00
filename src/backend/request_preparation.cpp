#include "backend/request_preparation.hpp"

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "backend/results_folder.hpp"
#include "backend/sidecar.hpp"
#include "base/output_files.hpp"
#include "base/utf8_lossy.hpp"
#include "tools/output_rule.hpp"
#include "tools/request.hpp"
#include "tools/tool_table.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 7> kResultExtensions = {"png", "jpg", "jpeg", "webp",
                                                               "exr", "dds", "glb"};

// The output rule of the tool text, compared byte for byte. A text that names no tool gets a PNG
// file; the engine then answers with its error reply.
OutputRule rule_of_tool_text(const std::string& tool) {
  const auto id = parse_tool_id(tool);
  return id ? output_rule(*id) : kPngFile;
}

// The request's "options" whatever its type (what is not an object reads as empty).
const Json& options_of(const Json& request) {
  static const Json absent;
  auto it = request.find("options");
  return it != request.end() ? *it : absent;
}

bool reply_is_ok(const NativeReply& reply) {
  if (!reply.is_object()) return false;
  auto ok = reply.find("ok");
  return ok != reply.end() && ok->is_boolean() && ok->get<bool>();
}

bool is_result_extension(std::string_view extension) {
  for (std::string_view e : kResultExtensions) {
    if (e == extension) return true;
  }
  return false;
}

// A fresh result path as request text. A folder whose name is not valid UTF-8 cannot travel in a
// JSON request (nor back to the page), so it is refused rather than mangled.
Result<std::string> fresh_result_text(std::string_view extension) {
  auto path = results_path(extension);
  if (!path) return path.failure();
  std::string text = path->string();
  if (utf8_lossy(text) != text) {
    return fail("The results folder path is not valid Unicode: " + utf8_lossy(text));
  }
  return text;
}

const std::string* text_at(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

Result<NativeReply> rename_compress_result(const NativeRequest& request, NativeReply reply) {
  const std::string* format = text_at(reply, "format");
  if (!format) return fail("Missing compression format");
  const std::string* output = text_at(reply, "output");
  if (!output) return fail("Missing output");

  const std::filesystem::path current(*output);
  std::filesystem::path target = current;
  target.replace_extension(*format);
  if (target == current) return reply;

  const std::string* input = text_at(reply, "input");
  if (!input) return fail("Missing input");
  auto guarded = check_output_path(*input, target, overwrite_input_flag(request));
  if (!guarded) {
    std::error_code ignored;
    std::filesystem::remove(current, ignored);
    return guarded.failure();
  }
  if (auto moved = move_onto_output(current, target, *guarded); !moved) return moved.failure();
  reply["output"] = target.string();
  return reply;
}

Result<OutputRule> fill_destination(NativeRequest& request) {
  if (!request.is_object()) return fail("Missing tool");
  const std::string* tool = text_at(request, "tool");
  if (!tool) return fail("Missing tool");
  const OutputRule rule = rule_of_tool_text(*tool);

  // A key counts as present whatever its value, null included.
  if (rule.kind == OutputKind::Folder && !request.contains("output_dir")) {
    auto folder = fresh_result_text(rule.extension);
    if (!folder) return folder.failure();
    request["output_dir"] = std::move(folder).value();
  } else if (rule.kind != OutputKind::None && !request.contains("output")) {
    // A folder tool whose folder is named still gets a PNG file path, which it never reads.
    const OutputRule& file = rule.kind == OutputKind::File ? rule : kPngFile;
    const std::string extension = output_extension(file, options_of(request));
    if (!is_result_extension(extension)) return fail("Unsupported output format");
    auto output = fresh_result_text(extension);
    if (!output) return output.failure();
    request["output"] = std::move(output).value();
  }
  return rule;
}

Result<NativeReply> prepare_and_run_request(NativeRequest request,
                                            const MeshOptimizerPath& mesh_optimizer) {
  // 1. Tool and 2. destination.
  auto rule = fill_destination(request);
  if (!rule) return rule.failure();

  // 3. Engine.
  NativeReply reply = run_native_request(request, mesh_optimizer);

  // 4. The post-step of a tool whose result takes the extension of the format it chose.
  if (rule->source == ExtensionSource::ChosenFormat && reply_is_ok(reply)) {
    return rename_compress_result(request, std::move(reply));
  }
  return reply;
}

Result<NativeReply> prepare_and_run_request(NativeRequest request) {
  return prepare_and_run_request(std::move(request), sidecar_path());
}

}  // namespace morvane
