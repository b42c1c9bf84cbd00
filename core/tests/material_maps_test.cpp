#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/options.hpp"
#include "base/rounding.hpp"
#include "codecs/load_image.hpp"
#include "effects/height_field.hpp"
#include "effects/material_maps.hpp"
#include "effects/normal_map.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"
#include "tools/material_maps_files.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::noise_image;
using testing::pixel_at;

using Px = std::array<std::uint8_t, 4>;

// Every pixel of the map equals px.
void expect_flat(const Rgba8Image& img, Px px) {
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      ASSERT_EQ(pixel_at(img, x, y), px) << "at " << x << "," << y;
    }
  }
}

std::vector<MaterialMap> generate(const Rgba8Image& img, const char* normal, const char* material) {
  return generate_material_maps(img, Json::parse(normal), Json::parse(material));
}

TEST(GenerateMaterialMaps, SevenMapsInOrderOfTheSourceSize) {
  const Rgba8Image img = noise_image(6, 5, 1);
  const auto maps = generate(img, "{}", "{}");
  const char* keys[] = {"albedo", "normal", "height", "roughness", "ao", "metallic", "orm"};
  ASSERT_EQ(maps.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(maps[i].key, keys[i]);
    EXPECT_EQ(maps[i].image.width, 6u);
    EXPECT_EQ(maps[i].image.height, 5u);
  }
  EXPECT_EQ(maps[0].image.pixels, img.pixels);
  EXPECT_EQ(maps[1].image.pixels, run_normal_map(img, Json::object())->pixels);
  expect_flat(maps[5].image, {0, 0, 0, 255});
  // orm packs occlusion, roughness and metallic.
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const Px ao = pixel_at(maps[4].image, x, y);
      const Px rough = pixel_at(maps[3].image, x, y);
      EXPECT_EQ(pixel_at(maps[6].image, x, y), (Px{ao[0], rough[0], 0, 255}));
      EXPECT_EQ(pixel_at(maps[2].image, x, y)[3], 255);
    }
  }
}

TEST(GenerateMaterialMaps, FlatAreas) {
  struct Case {
    Px colour;
    const char* material;
    std::uint8_t height, roughness;
  };
  const Case cases[] = {
      {{128, 128, 128, 255}, "{}", 128, 163},
      {{128, 128, 128, 255}, R"({"height_invert":true})", 127, 163},
      {{128, 128, 128, 255}, R"({"height_invert":"true"})", 128, 163},
      {{128, 128, 128, 255}, R"({"height_contrast":2,"height_bias":0.1})", 154, 163},
      {{128, 128, 128, 255}, R"({"height_contrast":100,"height_bias":-9})", 2, 163},
      {{128, 128, 128, 255}, R"({"height_bias":0.75})", 255, 163},
      {{255, 0, 0, 255}, "{}", 76, 138},
      {{255, 0, 0, 255}, R"({"height_source":"red"})", 255, 138},
      {{255, 0, 0, 255}, R"({"height_source":"blue"})", 0, 138},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    const auto maps = generate(filled(5, 4, c.colour), "{}", c.material);
    expect_flat(maps[0].image, c.colour);
    expect_flat(maps[1].image, {128, 128, 255, c.colour[3]});
    expect_flat(maps[2].image, {c.height, c.height, c.height, 255});
    expect_flat(maps[3].image, {c.roughness, c.roughness, c.roughness, 255});
    expect_flat(maps[4].image, {255, 255, 255, 255});
    expect_flat(maps[5].image, {0, 0, 0, 255});
    expect_flat(maps[6].image, {255, c.roughness, 0, 255});
  }
}

TEST(GenerateMaterialMaps, PitDarkensOcclusionAndRaisesRoughness) {
  // Grey 200 everywhere but a grey-100 centre; heights 200/255 and 100/255.
  Rgba8Image img = filled(3, 3, {200, 200, 200, 255});
  img.at(1, 1)[0] = img.at(1, 1)[1] = img.at(1, 1)[2] = 100;
  const auto maps = generate(img, "{}", R"({"height_source":"red"})");
  const Rgba8Image& rough = maps[3].image;
  const Rgba8Image& ao = maps[4].image;
  // Centre: below its neighbours by 0.392, so occlusion bottoms out at 0.18 (46) and roughness
  // tops out at 1.
  EXPECT_EQ(pixel_at(ao, 1, 1)[0], 46);
  EXPECT_EQ(pixel_at(rough, 1, 1)[0], 255);
  // An edge neighbour of the pit: above the mean of its neighbours, d = 0.098, roughness
  // 0.1 + 0.196 + 0.54 = 0.836 (213).
  for (auto [x, y] : {std::pair{1u, 0u}, {0u, 1u}, {2u, 1u}, {1u, 2u}}) {
    EXPECT_EQ(pixel_at(ao, x, y)[0], 255);
    EXPECT_EQ(pixel_at(rough, x, y)[0], 213);
  }
  // Corners see only themselves and two level neighbours (borders clamp, never wrap).
  for (auto [x, y] : {std::pair{0u, 0u}, {2u, 0u}, {0u, 2u}, {2u, 2u}}) {
    EXPECT_EQ(pixel_at(ao, x, y)[0], 255);
    EXPECT_EQ(pixel_at(rough, x, y)[0], 163);
  }
}

TEST(GenerateMaterialMaps, MatchesThePlainFormulasOnNoise) {
  struct Case {
    const char* material;
    HeightSource source;
    std::uint32_t blur;
    double contrast, bias;
    bool invert;
  };
  const Case cases[] = {
      {"{}", HeightSource::Luminance, 0, 1.0, 0.0, false},
      {R"({"height_blur":2.5,"height_contrast":3,"height_bias":-0.2})", HeightSource::Luminance, 2,
       3.0, -0.2, false},
      {R"({"height_source":"blue","height_contrast":0.1,"height_invert":true})", HeightSource::Blue,
       0, 0.25, 0.0, true},
  };
  for (std::uint32_t w : {1u, 2u, 3u, 4u, 31u}) {
    const Rgba8Image img = noise_image(w, 13, w + 40);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.material) + " width " + std::to_string(w));
      const HeightField field = collect_height_field(img, c.source);
      HeightValues h = box_blur_field(field.values, img.width, img.height, c.blur);
      for (double& v : h) {
        v = std::clamp(((v - 0.5) * c.contrast + 0.5) + c.bias, 0.0, 1.0);
        if (c.invert) v = 1.0 - v;
      }
      const long wd = img.width, ht = img.height;
      auto at = [&](long x, long y) {
        return h[std::clamp(y, 0l, ht - 1) * wd + std::clamp(x, 0l, wd - 1)];
      };
      const auto maps = generate(img, "{}", c.material);
      for (long y = 0; y < ht; ++y) {
        for (long x = 0; x < wd; ++x) {
          const double hc = at(x, y), hl = at(x - 1, y), hr = at(x + 1, y), hu = at(x, y - 1),
                       hd = at(x, y + 1);
          const std::uint8_t* p = img.at(x, y);
          const double chroma =
              (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]})) / 255.0;
          const double d =
              (std::fabs(hl - hc) + std::fabs(hr - hc) + std::fabs(hu - hc) + std::fabs(hd - hc)) *
              0.25;
          const double o =
              std::clamp(1.0 - 4.0 * std::max(0.0, (hl + hr + hu + hd) * 0.25 - hc), 0.18, 1.0);
          const double r = std::clamp((1.0 - chroma) * 0.1 + (d * 2.0 + 0.54), 0.18, 1.0);
          const std::uint8_t hb = to_u8(std::clamp(hc, 0.0, 1.0) * 255.0);
          ASSERT_EQ(pixel_at(maps[2].image, x, y), (Px{hb, hb, hb, 255})) << x << "," << y;
          ASSERT_EQ(pixel_at(maps[3].image, x, y)[0], to_u8(r * 255.0)) << x << "," << y;
          ASSERT_EQ(pixel_at(maps[4].image, x, y)[0], to_u8(o * 255.0)) << x << "," << y;
        }
      }
    }
  }
}

TEST(GenerateMaterialMaps, OptionObjectsReachTheirMaps) {
  const Rgba8Image img = noise_image(20, 16, 7);
  const auto base = generate(img, "{}", "{}");
  struct Case {
    const char* normal;
    const char* material;
    const char* normal_map_options;  // what the normal map must equal
    bool height_changes;             // whether the height map differs from the defaults
  };
  const Case cases[] = {
      {R"({"intensity":10})", "{}", R"({"intensity":10})", false},
      {"5", "{}", "{}", false},
      {"{}", "5", "{}", false},
      {"{}", R"({"height_blur":3})", "{}", true},
      {"{}", R"({"height_blur":0.9})", "{}", false},
      {"{}", R"({"height_blur":"3"})", "{}", false},
      {"{}", R"({"intensity":10,"blur":0})", "{}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.normal) + " / " + c.material);
    const auto maps = generate(img, c.normal, c.material);
    EXPECT_EQ(maps[1].image.pixels, run_normal_map(img, Json::parse(c.normal_map_options))->pixels);
    EXPECT_EQ(maps[2].image.pixels != base[2].image.pixels, c.height_changes);
  }
  // "height_blur" is clamped to 8.
  EXPECT_EQ(generate(img, "{}", R"({"height_blur":20})")[2].image.pixels,
            generate(img, "{}", R"({"height_blur":8})")[2].image.pixels);
}

// A temporary folder of its own, removed afterwards, holding the input file "stone.png".
class MaterialMapsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = tmp_.write("stone.png", "the loaded image is passed in; only the path matters here");
  }

  Result<Json> run(const Rgba8Image& img, const Json& request, const Json& options) {
    return run_material_maps(request, input_, img, options);
  }

  Rgba8Image load(const std::filesystem::path& path) {
    auto loaded = load_image(path);
    EXPECT_TRUE(loaded.ok()) << path;
    return loaded.ok() ? std::move(loaded).value() : Rgba8Image();
  }

  const testing::TempDir tmp_{"material-maps"};
  const std::filesystem::path dir_ = tmp_.path();
  std::filesystem::path input_;
};

TEST_F(MaterialMapsRun, WritesSevenPngsBesideTheInputAndAnswers) {
  Rgba8Image img = noise_image(9, 7, 21);
  img.at(0, 0)[3] = 0;
  // An "output_dir" that is not a text is ignored.
  auto reply = run(img, Json{{"output_dir", 5}}, Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto folder = dir_ / "stone.materials";
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_EQ((*reply)["tool"], "material-maps");
  EXPECT_EQ((*reply)["input"], input_.string());
  EXPECT_EQ((*reply)["output_dir"], folder.string());
  const std::string dumped = reply->dump();
  EXPECT_LT(dumped.find("\"input\""), dumped.find("\"ok\""));
  EXPECT_LT(dumped.find("\"output_dir\""), dumped.find("\"outputs\""));

  const auto expected = generate_material_maps(img, Json::object(), Json::object());
  const Json& outputs = (*reply)["outputs"];
  ASSERT_EQ(outputs.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const std::string key(expected[i].key);
    SCOPED_TRACE(key);
    const Json& out = outputs[i];
    const auto path = folder / ("stone_" + key + ".png");
    EXPECT_EQ(out["key"], key);
    EXPECT_EQ(out["path"], path.string());
    EXPECT_EQ(out["output"], path.string());
    EXPECT_EQ(out["name"], "stone_" + key + ".png");
    EXPECT_EQ(out["width"], 9);
    EXPECT_EQ(out["height"], 7);
    EXPECT_EQ(out["bytes"], std::filesystem::file_size(path));
    EXPECT_EQ(out.dump().substr(0, 9), "{\"bytes\":");
    EXPECT_EQ(load(path).pixels, expected[i].image.pixels);
  }
  // Nothing but the seven maps is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            7);
}

TEST_F(MaterialMapsRun, OptionObjectsAreChosenFromTheRequestOptions) {
  const Rgba8Image img = noise_image(12, 10, 22);
  struct Case {
    const char* options;
    const char* normal;    // what the normal map is made with
    const char* material;  // what the height-derived maps are made with
  };
  const Case cases[] = {
      {R"({"normal":{"intensity":10}})", R"({"intensity":10})", "{}"},
      {R"({"height_source":"red"})", R"({"height_source":"red"})", R"({"height_source":"red"})"},
      {R"({"normal":5,"material":{"height_contrast":3},"intensity":50})", "{}",
       R"({"height_contrast":3})"},
      {R"({"material":[1],"height_contrast":3,"blur":4})", R"({"blur":4})", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const auto out_dir = dir_ / "maps";
    auto reply = run(img, Json{{"output_dir", out_dir.string()}}, Json::parse(c.options));
    ASSERT_TRUE(reply.ok()) << reply.error();
    const auto expected = generate(img, c.normal, c.material);
    EXPECT_EQ(load(out_dir / "stone_normal.png").pixels, expected[1].image.pixels);
    EXPECT_EQ(load(out_dir / "stone_height.png").pixels, expected[2].image.pixels);
    EXPECT_EQ(load(out_dir / "stone_orm.png").pixels, expected[6].image.pixels);
  }
}

TEST_F(MaterialMapsRun, AStemThatIsNotUtf8IsReadLossily) {
  const auto input = dir_ / "st\xFFone.png";
  std::ofstream(input) << "x";
  const auto out_dir = dir_ / "maps";
  auto reply = run_material_maps(Json{{"output_dir", out_dir.string()}}, input,
                                 noise_image(8, 8, 26), Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["outputs"][0]["name"], "st\uFFFDone_albedo.png");
  EXPECT_TRUE(std::filesystem::exists(out_dir / "st\uFFFDone_albedo.png"));
  EXPECT_NO_THROW((void)reply->dump());
}

TEST_F(MaterialMapsRun, CreatesTheOutputFolderWithItsParents) {
  const auto out_dir = dir_ / "a" / "b" / "c";
  auto reply = run(noise_image(8, 8, 23), Json{{"output_dir", out_dir.string()}}, Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["output_dir"], out_dir.string());
  EXPECT_TRUE(std::filesystem::exists(out_dir / "stone_metallic.png"));
}

TEST_F(MaterialMapsRun, RefusesMoreThanSixteenMegapixelsBeforeWriting) {
  // Never touched: the size alone is refused.
  const Rgba8Image huge = Rgba8Image::uninitialized(4097, 4096);
  auto reply = run(huge, Json::object(), Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Material maps limited to 16 megapixels");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "stone.materials"));
}

TEST_F(MaterialMapsRun, RefusesTraversalAtTheFirstMap) {
  const auto out_dir = (dir_ / "x" / ".." / "y").string();
  auto reply = run(noise_image(8, 8, 24), Json{{"output_dir", out_dir}}, Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Output paths must not contain parent-directory traversal");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "y"));
}

TEST_F(MaterialMapsRun, AFailedWriteKeepsTheMapsBeforeIt) {
  // A folder where the fourth map (roughness) should go: its rename fails.
  const auto folder = dir_ / "stone.materials";
  std::filesystem::create_directories(folder / "stone_roughness.png");
  auto reply = run(noise_image(8, 8, 25), Json::object(), Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().find("(os error "), std::string::npos) << reply.error();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"stone_albedo.png", "stone_height.png",
                                             "stone_normal.png", "stone_roughness.png"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "stone_roughness.png"));
}

}  // namespace
}  // namespace morvane
