#include "effects/material_maps.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codecs/encode_image.hpp"
#include "effects/height_field.hpp"
#include "effects/normal_map.hpp"
#include "lib/limits.hpp"
#include "lib/output_files.hpp"
#include "lib/protocol.hpp"
#include "lib/rounding.hpp"

namespace morvane {

namespace {

struct HeightSettings {
  std::uint32_t blur = 0;
  double contrast = 1.0;
  double bias = 0.0;
  bool invert = false;
};

HeightSettings read_height_settings(const Json& material) {
  HeightSettings s;
  s.blur = static_cast<std::uint32_t>(number_option(material, "height_blur", 0.0, 0.0, 8.0));
  s.contrast = number_option(material, "height_contrast", 1.0, 0.25, 4.0);
  s.bias = number_option(material, "height_bias", 0.0, -0.5, 0.5);
  s.invert = bool_option(material, "height_invert", false);
  return s;
}

// The processed height field: blurred, contrast around the middle, bias, optional inversion.
HeightValues processed_heights(const Rgba8Image& image, const Json& material) {
  const HeightSettings s = read_height_settings(material);
  HeightField field = collect_material_height_field(image, material);
  HeightValues h = box_blur_field(field.values, field.width, field.height, s.blur);
  field.values = HeightValues();
  for (double& v : h) {
    v = clamp_double(((v - 0.5) * s.contrast + 0.5) + s.bias, 0.0, 1.0);
    if (s.invert) v = 1.0 - v;
  }
  return h;
}

// Height, roughness, occlusion and the packed occlusion-roughness-metallic map, in one pass;
// neighbours are clamped at the borders.
void derive_height_maps(const Rgba8Image& source, const HeightValues& h, Rgba8Image& height,
                        Rgba8Image& roughness, Rgba8Image& ao, Rgba8Image& orm) {
  const std::size_t w = source.width;
  const std::size_t rows = source.height;
  for (std::size_t y = 0; y < rows; ++y) {
    const double* row = h.data() + y * w;
    const double* up = h.data() + (y > 0 ? y - 1 : 0) * w;
    const double* down = h.data() + (y + 1 < rows ? y + 1 : y) * w;
    const auto yy = static_cast<std::uint32_t>(y);
    const std::uint8_t* src = source.row(yy);
    std::uint8_t* out_h = height.row(yy);
    std::uint8_t* out_r = roughness.row(yy);
    std::uint8_t* out_o = ao.row(yy);
    std::uint8_t* out_orm = orm.row(yy);
    for (std::size_t x = 0; x < w; ++x) {
      const double hc = row[x];
      const double hl = row[x > 0 ? x - 1 : 0];
      const double hr = row[x + 1 < w ? x + 1 : x];
      const double hu = up[x];
      const double hd = down[x];

      const std::uint8_t hb = to_u8(clamp_double(hc, 0.0, 1.0) * 255.0);

      const double excess = (((hl + hr) + hu) + hd) * 0.25 - hc;
      const double o = clamp_double(1.0 - 4.0 * std::max(0.0, excess), 0.18, 1.0);
      const std::uint8_t ob = to_u8(o * 255.0);

      const std::uint8_t* p = src + x * 4;
      const int hi = std::max({p[0], p[1], p[2]});
      const int lo = std::min({p[0], p[1], p[2]});
      const double chroma = (hi - lo) / 255.0;
      const double d =
          (((std::fabs(hl - hc) + std::fabs(hr - hc)) + std::fabs(hu - hc)) + std::fabs(hd - hc)) *
          0.25;
      const double r = clamp_double((1.0 - chroma) * 0.1 + (d * 2.0 + 0.54), 0.18, 1.0);
      const std::uint8_t rb = to_u8(r * 255.0);

      std::uint8_t* q = out_h + x * 4;
      q[0] = q[1] = q[2] = hb;
      q[3] = 255;
      q = out_r + x * 4;
      q[0] = q[1] = q[2] = rb;
      q[3] = 255;
      q = out_o + x * 4;
      q[0] = q[1] = q[2] = ob;
      q[3] = 255;
      q = out_orm + x * 4;
      q[0] = ob;
      q[1] = rb;
      q[2] = 0;
      q[3] = 255;
    }
  }
}

Rgba8Image constant_image(std::uint32_t w, std::uint32_t h, const std::uint8_t (&px)[4]) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  std::uint32_t value;
  std::memcpy(&value, px, 4);
  std::uint8_t* p = img.pixels.data();
  const std::size_t n = img.pixel_count();
  for (std::size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &value, 4);
  return img;
}

// The value under key when present (whatever its type), else the whole options object.
const Json& sub_options(const Json& options, std::string_view key) {
  const Json* value = option_value(options, key);
  return value != nullptr ? *value : options;
}

}  // namespace

std::vector<MaterialMap> generate_material_maps(const Rgba8Image& image, const Json& normal_options,
                                                const Json& material_options) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  std::vector<MaterialMap> maps;
  maps.reserve(7);

  Rgba8Image albedo = Rgba8Image::uninitialized(w, h);
  std::copy(image.pixels.begin(), image.pixels.end(), albedo.pixels.begin());
  // The normal map cannot fail.
  Rgba8Image normal = std::move(make_normal_map(image, normal_options)).value();

  Rgba8Image height = Rgba8Image::uninitialized(w, h);
  Rgba8Image roughness = Rgba8Image::uninitialized(w, h);
  Rgba8Image ao = Rgba8Image::uninitialized(w, h);
  Rgba8Image orm = Rgba8Image::uninitialized(w, h);
  {
    const HeightValues heights = processed_heights(image, material_options);
    derive_height_maps(image, heights, height, roughness, ao, orm);
  }
  const std::uint8_t metallic_pixel[4] = {0, 0, 0, 255};

  maps.push_back({"albedo", std::move(albedo)});
  maps.push_back({"normal", std::move(normal)});
  maps.push_back({"height", std::move(height)});
  maps.push_back({"roughness", std::move(roughness)});
  maps.push_back({"ao", std::move(ao)});
  maps.push_back({"metallic", constant_image(w, h, metallic_pixel)});
  maps.push_back({"orm", std::move(orm)});
  return maps;
}

Result<Json> run_material_maps(const Json& request, const std::filesystem::path& input,
                               const Rgba8Image& image, const RequestOptions& options) {
  if (static_cast<std::uint64_t>(image.width) * image.height > limits::MAX_MATERIAL_PIXELS) {
    return fail("Material maps limited to 16 megapixels");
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

  const bool overwrite_input = bool_option(request, "overwrite_input", false);
  const std::string stem = file_stem_text(input);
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
    const std::string path_text = path.string();
    outputs.push_back(Json{{"key", std::string(map.key)},
                           {"path", path_text},
                           {"output", path_text},
                           {"name", path.filename().string()},
                           {"width", map.image.width},
                           {"height", map.image.height},
                           {"bytes", encoded->size()}});
    // A written map is no longer needed in memory.
    map.image = Rgba8Image();
  }

  return Json{{"ok", true},
              {"tool", "material-maps"},
              {"input", input.string()},
              {"output_dir", folder.string()},
              {"outputs", std::move(outputs)}};
}

}  // namespace morvane
