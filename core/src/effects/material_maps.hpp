#pragma once

#include <string_view>
#include <vector>

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// One map of a material set: its key ("albedo", "normal", "height", "roughness", "ao",
// "metallic", "orm") and its image, of the source's size.
struct MaterialMap {
  std::string_view key;
  Rgba8Image image;
};

// The seven maps in their fixed order. The normal options are read as the normal-map tool reads
// its own; the material options give the height source and processing. Neither need be an
// object. It cannot fail.
std::vector<MaterialMap> generate_material_maps(const Rgba8Image& image, const Json& normal_options,
                                                const Json& material_options);

}  // namespace morvane
