#pragma once

#include <filesystem>
#include <string_view>

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// The extension of the maps' folder: beside the input when the request names no "output_dir", and
// in the results folder.
inline constexpr std::string_view kMaterialsExtension = "materials";

// Writes the seven maps as "<stem>_<key>.png" into the output folder and answers the
// MaterialMapsReply. The seven are encoded at once on the worker pool, then each is guarded and
// written atomically in order; the first failure ends the run and leaves the maps already written.
Result<Json> run_material_maps(const Json& request, const std::filesystem::path& input,
                               const Rgba8Image& image, const RequestOptions& options);

}  // namespace morvane
