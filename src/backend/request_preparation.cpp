#include "backend/request_preparation.hpp"

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "backend/results_folder.hpp"
#include "backend/sidecar.hpp"
#include "base/output_files.hpp"
#include "base/utf8_lossy.hpp"
#include "tools/request.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 7> kResultExtensions = {"png", "jpg", "jpeg", "webp",
                                                               "exr", "dds", "glb"};

// The extension of a fresh result path for the tool (the last row of the destination table).
std::string result_extension(const std::string& tool, const Json& request) {
  if (tool == "mesh-optimize") return "glb";
  if (tool == "convert") {
    static const Json::json_pointer kFormat("/options/format");
    if (request.contains(kFormat)) {
      const Json& format = request.at(kFormat);
      if (format.is_string()) return format.get<std::string>();
    }
  }
  return "png";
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

Result<NativeReply> prepare_and_run_request(NativeRequest request,
                                            const MeshOptimizerPath& mesh_optimizer) {
  // 1. Tool.
  if (!request.is_object()) return fail("Missing tool");
  const std::string* tool_text = text_at(request, "tool");
  if (!tool_text) return fail("Missing tool");
  const std::string tool = *tool_text;

  // 2. Destination.
  if (tool == "inspect" || tool == "capabilities") {
    // nothing to fill
  } else if (tool == "material-maps" && !request.contains("output_dir")) {
    auto folder = fresh_result_text("materials");
    if (!folder) return folder.failure();
    request["output_dir"] = std::move(folder).value();
  } else if (!request.contains("output")) {
    const std::string extension = result_extension(tool, request);
    if (!is_result_extension(extension)) return fail("Unsupported output format");
    auto output = fresh_result_text(extension);
    if (!output) return output.failure();
    request["output"] = std::move(output).value();
  }

  // 3. Engine.
  NativeReply reply = run_native_request(request, mesh_optimizer);

  // 4. Compress post-step.
  if (tool == "compress" && reply.is_object()) {
    auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
      return rename_compress_result(request, std::move(reply));
    }
  }
  return reply;
}

Result<NativeReply> prepare_and_run_request(NativeRequest request) {
  return prepare_and_run_request(std::move(request), sidecar_path());
}

}  // namespace morvane
