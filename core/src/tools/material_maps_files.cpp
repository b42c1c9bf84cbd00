// Material maps written as files: the seven maps as PNG into one folder.

#include "tools/material_maps_files.hpp"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "base/output_files.hpp"
#include "base/utf8_lossy.hpp"
#include "base/worker_pool.hpp"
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
  if (static_cast<std::uint64_t>(image.width) * image.height > limits::kMaxMaterialPixels) {
    return fail(limits::kMaterialTooLarge);
  }

  std::filesystem::path folder;
  if (const Json* dir = option_value(request, "output_dir"); dir != nullptr && dir->is_string()) {
    folder = std::filesystem::path(dir->get<std::string>());
  } else {
    folder = input;
    folder.replace_extension(kMaterialsExtension);
  }
  const Json& normal_options = sub_options(options, "normal");
  const Json& material_options = sub_options(options, "material");

  std::vector<MaterialMap> maps = generate_material_maps(image, normal_options, material_options);

  const bool overwrite_input = overwrite_input_flag(request);
  // The stem is read as text: invalid UTF-8 becomes U+FFFD in the map names.
  const std::string stem = utf8_lossy(file_stem_text(input));
  const Json no_options = Json::object();

  // The seven PNGs are encoded at once; they are then guarded and written in map order, each to a
  // pending file of its own, and the first failure in that order ends the run. Only when all are
  // written do they replace the files of the set, so a failure (a full disk, for one) leaves the
  // previous set as it was and no pending file behind.
  std::vector<std::optional<Result<Bytes>>> encoded(maps.size());
  WorkerPool::shared().run(maps.size(), [&](std::size_t i) {
    try {
      encoded[i] = encode_image(maps[i].image, "png", no_options);
    } catch (const std::bad_alloc&) {
      encoded[i].emplace(fail(limits::kMemoryExceeded));
    }
    maps[i].image = Rgba8Image();  // an encoded map is no longer needed in memory
  });

  std::vector<PendingOutput> written;
  Json outputs = Json::array();
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const std::string name = stem + "_" + std::string(maps[i].key) + ".png";
    const std::filesystem::path path = folder / name;
    auto guarded = check_output_path(input, path, overwrite_input);
    if (!guarded) return guarded.failure();
    Result<Bytes>& png = *encoded[i];
    if (!png) return png.failure();
    auto pending = write_output_temp(path, *png, *guarded);
    if (!pending) return pending.failure();
    written.push_back(std::move(*pending));
    const std::string path_text = utf8_lossy(path.string());
    // Every map has the source's size.
    outputs.push_back(Json{{"key", std::string(maps[i].key)},
                           {"path", path_text},
                           {"output", path_text},
                           {"name", utf8_lossy(path.filename().string())},
                           {"width", image.width},
                           {"height", image.height},
                           {"bytes", png->size()}});
    encoded[i].reset();
  }
  for (PendingOutput& pending : written) {
    if (auto replaced = pending.commit(); !replaced) return replaced.failure();
  }

  return Json{{"ok", true},
              {"tool", "material-maps"},
              {"input", utf8_lossy(input.string())},
              {"output_dir", utf8_lossy(folder.string())},
              {"outputs", std::move(outputs)}};
}

}  // namespace morvane
