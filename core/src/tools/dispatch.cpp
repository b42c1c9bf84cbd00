#include "tools/dispatch.hpp"

#include <exception>
#include <new>
#include <string>
#include <variant>

#include "base/file_read.hpp"
#include "base/limits.hpp"
#include "base/output_files.hpp"
#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"
#include "tools/output_rule.hpp"
#include "tools/request.hpp"
#include "tools/tool_table.hpp"

namespace morvane {

Result<NativeReply> dispatch_request(const NativeRequest& request,
                                     const MeshOptimizerPath& mesh_optimizer) {
  // Tool, input, options, output and overwrite flag.
  auto parsed = parse_request(request);
  if (!parsed) return parsed.failure();
  const ParsedRequest& req = *parsed;

  // Self-description.
  if (req.tool == ToolId::Capabilities) return capabilities_reply();
  const RequestOptions& options = *req.options;
  const ToolRow* row = find_tool_row(req.tool);
  if (row == nullptr) return fail("Unsupported tool: " + req.tool_text);

  // Meshes leave before any image is loaded.
  if (const auto* mesh = std::get_if<PathToReply>(&row->entry)) {
    return mesh->run(req, mesh_optimizer);
  }

  // Load, then the raw bytes, read whole a second time for the tools that read them (an image
  // tool never holds them).
  auto loaded = load_image(req.input);
  if (!loaded) return loaded.failure();
  Rgba8Image& image = *loaded;
  PixelBuffer raw;
  const bool image_only = std::holds_alternative<ImageToImage>(row->entry) ||
                          std::holds_alternative<ImageInPlace>(row->entry);
  if (!image_only) {
    auto read =
        read_whole_file_as<PixelBuffer>(req.input, limits::kMaxInputBytes, limits::kInputTooLarge);
    if (!read) return read.failure();
    raw = std::move(read).value();
  }

  // Tools that answer on their own (inspect, material maps).
  if (const auto* own = std::get_if<ImageToReply>(&row->entry)) return own->run(req, image, raw);

  // Format, output path and guard.
  const auto* to_bytes = std::get_if<ImageToBytes>(&row->entry);
  std::string format = output_extension(row->output, options);
  const std::filesystem::path output =
      req.output ? *req.output : default_output_path(req.input, req.tool_text, format);
  auto guarded = check_output_path(req.input, output, req.overwrite_input);
  if (!guarded) return guarded.failure();

  // Operation and encoding.
  Bytes encoded;
  std::uint32_t width = image.width;
  std::uint32_t height = image.height;
  Json extras = Json::object();
  if (to_bytes) {
    auto file = to_bytes->run(image, raw, req.input, options);
    if (!file) return file.failure();
    encoded = std::move(file->bytes);
    format = std::move(file->format);
    extras = std::move(file->extras);
  } else if (const auto* in_place = std::get_if<ImageInPlace>(&row->entry)) {
    auto added = in_place->run(image, options);
    if (!added) return added.failure();
    extras = std::move(added).value();
    auto bytes = encode_image(image, format, options);
    if (!bytes) return bytes.failure();
    encoded = std::move(bytes).value();
  } else {
    auto result = std::get<ImageToImage>(row->entry).run(image, options);
    if (!result) return result.failure();
    // Only the result is encoded: the source goes first.
    image = Rgba8Image{};
    width = result->image.width;
    height = result->image.height;
    extras = std::move(result->extras);
    auto bytes = encode_image(result->image, format, options);
    if (!bytes) return bytes.failure();
    encoded = std::move(bytes).value();
  }

  // Write and answer.
  if (auto written = write_output_atomic(output, encoded, *guarded); !written) {
    return written.failure();
  }
  Json reply{{"ok", true},
             {"tool", req.tool_text},
             {"input", req.input_text},
             {"output", output.string()},
             {"width", width},
             {"height", height},
             {"output_size", Json::array({width, height})},
             {"bytes", encoded.size()},
             {"name", file_stem_text(req.input) + "-" + req.tool_text + "." + format},
             {"format", format}};
  for (auto& [key, value] : extras.items()) reply[key] = value;
  return reply;
}

NativeReply run_native_request(const NativeRequest& request,
                               const MeshOptimizerPath& mesh_optimizer) {
  Result<NativeReply> result = fail("Processing failed");
  try {
    result = dispatch_request(request, mesh_optimizer);
  } catch (const std::bad_alloc&) {
    result = fail(limits::kMemoryExceeded);
  } catch (const std::exception& e) {
    result = fail(e.what());
  }
  if (result) return std::move(result).value();
  Json tool = nullptr;
  if (request.is_object()) {
    if (auto it = request.find("tool"); it != request.end()) tool = *it;
  }
  return Json{{"ok", false}, {"error", result.error()}, {"tool", std::move(tool)}};
}

}  // namespace morvane
