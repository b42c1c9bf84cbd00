#include "tools/dispatch.hpp"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <variant>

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

  // The input's bytes, then the image made of them, unless the tool answers straight from the
  // bytes. An image tool does not keep the bytes; the others are handed them.
  const auto* to_bytes = std::get_if<ImageToBytes>(&row->entry);
  auto input = read_image_file(req.input);
  if (!input) return input.failure();
  std::optional<Result<DirectFile>> direct;
  if (to_bytes != nullptr && to_bytes->direct != nullptr) {
    direct = to_bytes->direct(*input, req.input, options);
    if (direct && !*direct) return direct->failure();
  }
  Rgba8Image image;
  if (!direct) {
    auto loaded = decode_image_file(*input, req.input);
    if (!loaded) return loaded.failure();
    image = std::move(loaded).value();
  }
  PixelBuffer raw;
  if (std::holds_alternative<ImageToImage>(row->entry) ||
      std::holds_alternative<ImageInPlace>(row->entry)) {
    input = PixelBuffer{};
  } else {
    raw = std::move(input).value();
  }

  // Tools that answer on their own (inspect, material maps).
  if (const auto* own = std::get_if<ImageToReply>(&row->entry)) return own->run(req, image, raw);

  // Format, output path and guard.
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
  if (direct) {
    DirectFile& made = direct->value();
    encoded = std::move(made.file.bytes);
    format = std::move(made.file.format);
    extras = std::move(made.file.extras);
    width = made.width;
    height = made.height;
  } else if (to_bytes) {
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
