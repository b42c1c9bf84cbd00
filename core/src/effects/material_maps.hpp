#pragma once

#include <filesystem>

#include "codecs/rgba8_image.hpp"
#include "lib/options.hpp"
#include "lib/result.hpp"

namespace morvane {

// Writes the seven maps into the output folder and answers the MaterialMapsReply.
Result<Json> run_material_maps(const Json& request, const std::filesystem::path& input,
                               const Rgba8Image& image, const RequestOptions& options);

}  // namespace morvane
