// Encoding a 4096 x 4096 RGBA photo-like image in every output format, and the whole convert
// road (load a PNG, encode) for PNG, lossless WebP and lossy WebP output.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"
#include "photo_like.hpp"

namespace morvane {
namespace {

constexpr std::uint32_t kSide = 4096;

// Structure at three scales, a little sensor-like noise, and soft transparency in places.
const Rgba8Image& photo_like() {
  static const Rgba8Image image = bench::photo_like_image(kSide);
  return image;
}

struct Format {
  const char* name;
  const char* json;
};

const Format kFormats[] = {
    {"png", R"({})"},  {"jpg", R"({"quality":0.9})"},
    {"webp", R"({})"}, {"webp", R"({"webp_lossy":true,"quality":0.9})"},
    {"exr", R"({})"},  {"dds", R"({})"},
};

void BM_Encode(benchmark::State& state) {
  const Format& format = kFormats[state.range(0)];
  const Json options = Json::parse(format.json);
  const Rgba8Image& image = photo_like();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = encode_image(image, format.name, options);
    if (!encoded) {
      state.SkipWithError(encoded.error().c_str());
      return;
    }
    bytes = encoded->size();
    benchmark::DoNotOptimize(encoded->data());
  }
  state.SetLabel(std::string(format.name) + " " + format.json);
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Encode)
    ->DenseRange(0, std::size(kFormats) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The input PNG for the convert road, written once per process.
const std::filesystem::path& input_png() {
  static const std::filesystem::path path = [] {
    auto png = encode_image(photo_like(), "png", Json::object());
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("morvane-codecs-bench-" + std::to_string(::getpid()) + ".png");
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    return p;
  }();
  return path;
}

void BM_LoadEncode(benchmark::State& state) {
  const Format& format = kFormats[state.range(0)];
  const Json options = Json::parse(format.json);
  const auto& path = input_png();
  for (auto _ : state) {
    auto image = load_image(path);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    auto encoded = encode_image(*image, format.name, options);
    if (!encoded) {
      state.SkipWithError(encoded.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(encoded->data());
  }
  state.SetLabel(std::string("png -> ") + format.name + " " + format.json);
}
BENCHMARK(BM_LoadEncode)
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_Load(benchmark::State& state) {
  const auto& path = input_png();
  for (auto _ : state) {
    auto image = load_image(path);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->pixels.data());
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(std::filesystem::temp_directory_path() /
                              ("morvane-codecs-bench-" + std::to_string(::getpid()) + ".png"),
                          ec);
  return 0;
}
