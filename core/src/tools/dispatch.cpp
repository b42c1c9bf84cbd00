#include "tools/dispatch.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "base/file_read.hpp"
#include "base/limits.hpp"
#include "base/output_files.hpp"
#include "codecs/compress.hpp"
#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"
#include "effects/color_adjust.hpp"
#include "effects/material_maps.hpp"
#include "effects/normal_map.hpp"
#include "effects/pot.hpp"
#include "effects/remove_background.hpp"
#include "effects/seamless.hpp"
#include "effects/texture_rip.hpp"
#include "palette/quantize.hpp"
#include "tools/mesh_optimize.hpp"

namespace morvane {

namespace {

// Step 15: the tool's operation on the loaded image. "compress" and "convert" are handled by the
// caller, since their result is bytes or the loaded image itself.
Result<ImageWithExtras> run_image_operation(ToolId tool, const Rgba8Image& image,
                                            const RequestOptions& options) {
  auto plain = [](Result<Rgba8Image> r) -> Result<ImageWithExtras> {
    if (!r) return r.failure();
    return ImageWithExtras{std::move(r).value(), Json::object()};
  };
  switch (tool) {
    case ToolId::Pot:
      return make_pot(image, options);
    case ToolId::ScalePot:
      return plain(scale_pot(image, options));
    case ToolId::NormalMap:
      return plain(make_normal_map(image, options));
    case ToolId::Quantize:
      return plain(quantize_image(image, options));
    case ToolId::ColorAdjust:
      return plain(adjust_color(image, options));
    case ToolId::Seamless:
      return plain(make_seamless(image, options));
    case ToolId::RemoveBackground:
      return plain(remove_background(image, options));
    case ToolId::TextureRip:
      return plain(rip_texture(image, options));
    default:
      return fail("Unsupported tool: " + std::string(tool_id_text(tool)));
  }
}

}  // namespace

Result<NativeReply> dispatch_request(const NativeRequest& request,
                                     const MeshOptimizerPath& mesh_optimizer) {
  // 1-2. Tool.
  if (!request.is_object()) return fail("Missing tool");
  auto tool_it = request.find("tool");
  if (tool_it == request.end() || !tool_it->is_string()) return fail("Missing tool");
  const std::string& tool_text = tool_it->get_ref<const std::string&>();
  auto tool = parse_tool_id(tool_text);
  if (!tool) return fail("Unsupported tool: " + tool_text);

  // 3. Self-description.
  if (*tool == ToolId::Capabilities) return capabilities_reply();

  // 4. Input.
  auto input_it = request.find("input");
  if (input_it == request.end() || !input_it->is_string()) return fail("Missing input");
  const std::string& input_text = input_it->get_ref<const std::string&>();
  const std::filesystem::path input(input_text);

  // 5. Options.
  const Json empty_options = Json::object();
  const Json* options = &empty_options;
  if (auto it = request.find("options"); it != request.end()) {
    if (!it->is_object()) return fail("options must be an object");
    options = &*it;
  }

  // 6. Meshes leave before any image is loaded.
  if (*tool == ToolId::MeshOptimize) {
    return run_mesh_optimize(request, input, *options, mesh_optimizer);
  }

  // 7. Load.
  auto loaded = load_image(input);
  if (!loaded) return loaded.failure();
  const Rgba8Image& image = *loaded;

  // 8. Raw bytes, read whole a second time.
  auto raw =
      read_whole_file_as<PixelBuffer>(input, limits::MAX_INPUT_BYTES, "Input exceeds 128 MiB");
  if (!raw) return raw.failure();

  // 9. Inspect answers without writing.
  if (*tool == ToolId::Inspect) {
    return Json{{"ok", true},           {"tool", "inspect"},
                {"width", image.width}, {"height", image.height},
                {"bytes", raw->size()}, {"has_alpha", has_transparency(image)}};
  }

  // 10. Material maps take their own road.
  if (*tool == ToolId::MaterialMaps) return run_material_maps(request, input, image, *options);

  // 11-13. Format, output path, overwrite flag.
  std::string format = *tool == ToolId::Convert ? text_option(*options, "format", "png") : "png";
  std::filesystem::path output;
  if (auto it = request.find("output"); it != request.end() && it->is_string()) {
    output = std::filesystem::path(it->get<std::string>());
  } else {
    output = default_output_path(input, tool_text, format);
  }
  bool overwrite_input = false;
  if (auto it = request.find("overwrite_input"); it != request.end() && it->is_boolean()) {
    overwrite_input = it->get<bool>();
  }

  // 14. Guard.
  if (auto guarded = check_output_path(input, output, overwrite_input); !guarded) {
    return guarded.failure();
  }

  // 15-16. Operation and encoding.
  Bytes encoded;
  std::uint32_t width = image.width;
  std::uint32_t height = image.height;
  Json extras = Json::object();
  if (*tool == ToolId::Compress) {
    auto compressed = compress_image(image, *raw, input, *options);
    if (!compressed) return compressed.failure();
    encoded = std::move(compressed->bytes);
    format = std::move(compressed->format);
  } else if (*tool == ToolId::Convert) {
    auto bytes = encode_image(image, format, *options);
    if (!bytes) return bytes.failure();
    encoded = std::move(bytes).value();
  } else {
    auto result = run_image_operation(*tool, image, *options);
    if (!result) return result.failure();
    width = result->image.width;
    height = result->image.height;
    extras = std::move(result->extras);
    auto bytes = encode_image(result->image, format, *options);
    if (!bytes) return bytes.failure();
    encoded = std::move(bytes).value();
  }

  // 17. Write.
  if (auto written = write_output_atomic(output, encoded); !written) return written.failure();

  // 18. Reply.
  Json reply{{"ok", true},
             {"tool", tool_text},
             {"input", input_text},
             {"output", output.string()},
             {"width", width},
             {"height", height},
             {"output_size", Json::array({width, height})},
             {"bytes", encoded.size()},
             {"name", file_stem_text(input) + "-" + tool_text + "." + format},
             {"format", format}};
  for (auto& [key, value] : extras.items()) reply[key] = value;
  if (*tool == ToolId::Compress) {
    const std::size_t original = raw->size();
    const bool kept =
        encoded.size() == original && std::equal(encoded.begin(), encoded.end(), raw->begin());
    const double denominator = original == 0 ? 1.0 : static_cast<double>(original);
    reply["original_size"] = original;
    reply["kept_original"] = kept;
    reply["savings"] = 1.0 - static_cast<double>(encoded.size()) / denominator;
  }
  return reply;
}

NativeReply run_native_request(const NativeRequest& request,
                               const MeshOptimizerPath& mesh_optimizer) {
  Result<NativeReply> result = fail("Processing failed");
  try {
    result = dispatch_request(request, mesh_optimizer);
  } catch (const std::bad_alloc&) {
    result = fail("Memory limit exceeded");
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
