// Normal maps and material maps on 4096², seamless tiling on 2048², from procedural images.
// BM_RunMaterialMaps writes the seven PNG files into a temporary folder: with
// BM_GenerateMaterialMaps beside it, it shows how much of the tool's time is PNG encoding.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects/height_field.hpp"
#include "effects/material_maps.hpp"
#include "effects/normal_map.hpp"
#include "effects/seamless.hpp"
#include "procedural_image.hpp"
#include "tools/material_maps_files.hpp"

namespace {

using morvane::Json;
using morvane::Rgba8Image;

Rgba8Image make_source(std::uint32_t w, std::uint32_t h) {
  return morvane::bench::stone_like_image(w, h);
}

void set_rate(benchmark::State& state, std::uint32_t w, std::uint32_t h) {
  morvane::bench::set_megapixel_rate(state, "Mpix/s", static_cast<double>(w) * h);
}

void BM_BoxBlur_4096(benchmark::State& state) {
  const Rgba8Image src = make_source(4096, 4096);
  const morvane::HeightField field =
      morvane::collect_height_field(src, morvane::HeightSource::Luminance);
  const auto radius = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto out = morvane::box_blur_field(field.values, 4096, 4096, radius);
    benchmark::DoNotOptimize(out.data());
  }
  set_rate(state, 4096, 4096);
}
BENCHMARK(BM_BoxBlur_4096)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_NormalMap_4096(benchmark::State& state) {
  const Rgba8Image src = make_source(4096, 4096);
  const Json options = Json::object();
  for (auto _ : state) {
    auto out = morvane::run_normal_map(src, options);
    benchmark::DoNotOptimize(out->pixels.data());
  }
  set_rate(state, 4096, 4096);
}
BENCHMARK(BM_NormalMap_4096)->Unit(benchmark::kMillisecond);

void BM_GenerateMaterialMaps_4096(benchmark::State& state) {
  const Rgba8Image src = make_source(4096, 4096);
  const Json options = Json::object();
  for (auto _ : state) {
    auto maps = morvane::generate_material_maps(src, options, options);
    benchmark::DoNotOptimize(maps.data());
  }
  set_rate(state, 4096, 4096);
}
BENCHMARK(BM_GenerateMaterialMaps_4096)->Unit(benchmark::kMillisecond);

void BM_RunMaterialMaps_4096(benchmark::State& state) {
  const Rgba8Image src = make_source(4096, 4096);
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-maps-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "stone.png";
  std::ofstream(input) << "placeholder";
  const Json request = {{"output_dir", (dir / "out").string()}};
  for (auto _ : state) {
    auto reply = morvane::run_material_maps(request, input, src, Json::object());
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
  }
  std::filesystem::remove_all(dir);
  set_rate(state, 4096, 4096);
}
BENCHMARK(BM_RunMaterialMaps_4096)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Seamless_2048(benchmark::State& state, const char* options_text) {
  const Rgba8Image src = make_source(2048, 2048);
  const Json options = Json::parse(options_text);
  for (auto _ : state) {
    auto out = morvane::run_seamless(src, options);
    benchmark::DoNotOptimize(out->pixels.data());
  }
  set_rate(state, 2048, 2048);
}
BENCHMARK_CAPTURE(BM_Seamless_2048, roll, R"({"texture_mode":"organic"})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seamless_2048, fit, R"({"texture_mode":"structured"})")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
