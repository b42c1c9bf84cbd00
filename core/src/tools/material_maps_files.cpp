// Material maps written as files: the seven maps as PNG into one folder.

#include "tools/material_maps_files.hpp"

#include <cstdint>
#include <string>

#include "base/limits.hpp"
#include "base/output_files.hpp"
#include "base/utf8_lossy.hpp"
#include "codecs/encode_image.hpp"
#include "effects/material_maps.hpp"
#include "tools/protocol.hpp"
#include "tools/request.hpp"

namespace morvane {

namespace {

// The value under key when present (whatever its type), else the whole options object.
const Json& sub_options(const Json& options, std::string_view key) {
  const Json* value = option_value(options, key);
  return value != nullptr ? *value : options;
}

}  // namespace

Result<Json> run_material_maps(const Json& request, const std::filesystem::path& input,
                               const Rgba8Image& image, const RequestOptions& options) {
  if (static_cast<std::uint64_t>(image.width) * image.height > limits::MAX_MATERIAL_PIXELS) {
    return fail(limits::MATERIAL_TOO_LARGE);
  }

  std::filesystem::path folder;
  if (const Json* dir = option_value(request, "output_dir"); dir != nullptr && dir->is_string()) {
    folder = std::filesystem::path(dir->get<std::string>());
  } else {
    folder = input;
    folder.replace_extension("materials");
  }
  const Json& normal_options = sub_options(options, "normal");
  const Json& material_options = sub_options(options, "material");

  std::vector<MaterialMap> maps = generate_material_maps(image, normal_options, material_options);

  const bool overwrite_input = overwrite_input_flag(request);
  // The stem is read as text: invalid UTF-8 becomes U+FFFD in the map names.
  const std::string stem = utf8_lossy(file_stem_text(input));
  const Json no_options = Json::object();

  Json outputs = Json::array();
  for (MaterialMap& map : maps) {
    const std::string name = stem + "_" + std::string(map.key) + ".png";
    const std::filesystem::path path = folder / name;
    if (auto guarded = check_output_path(input, path, overwrite_input); !guarded) {
      return guarded.failure();
    }
    auto encoded = encode_image(map.image, "png", no_options);
    if (!encoded) return encoded.failure();
    if (auto written = write_output_atomic(path, *encoded); !written) return written.failure();
    const std::string path_text = utf8_lossy(path.string());
    outputs.push_back(Json{{"key", std::string(map.key)},
                           {"path", path_text},
                           {"output", path_text},
                           {"name", utf8_lossy(path.filename().string())},
                           {"width", map.image.width},
                           {"height", map.image.height},
                           {"bytes", encoded->size()}});
    // A written map is no longer needed in memory.
    map.image = Rgba8Image();
  }

  return Json{{"ok", true},
              {"tool", "material-maps"},
              {"input", utf8_lossy(input.string())},
              {"output_dir", utf8_lossy(folder.string())},
              {"outputs", std::move(outputs)}};
}

}  // namespace morvane
