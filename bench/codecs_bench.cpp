// Encoding a 4096 x 4096 RGBA photo-like image in every output format, and the whole convert
// road (load a PNG, encode) for PNG and lossless WebP output.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"

namespace morvane {
namespace {

constexpr std::uint32_t kSide = 4096;

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Smooth value noise in 0 ... 1 with cells of `cell` pixels.
double value_noise(std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint32_t seed) {
  const std::uint32_t cx = x / cell, cy = y / cell;
  const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](std::uint32_t i, std::uint32_t j) { return (hash(i, j, seed) & 0xFFFF) / 65535.0; };
  const double top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
  const double bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
  return top + (bottom - top) * sy;
}

std::uint8_t clamp_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Structure at three scales, a little sensor-like noise, and soft transparency in places.
const Rgba8Image& photo_like() {
  static const Rgba8Image image = [] {
    Rgba8Image img = Rgba8Image::uninitialized(kSide, kSide);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      std::uint8_t* p = img.row(y);
      for (std::uint32_t x = 0; x < kSide; ++x, p += 4) {
        const double large = value_noise(x, y, 512, 1);
        const double mid = value_noise(x, y, 64, 2);
        const double fine = value_noise(x, y, 8, 3);
        const double grain = static_cast<int>(hash(x, y, 4) & 15) - 7.5;
        p[0] = clamp_byte(40 + 160 * large + 40 * mid + 10 * fine + grain);
        p[1] = clamp_byte(30 + 120 * mid + 70 * large + 15 * fine + grain);
        p[2] = clamp_byte(60 + 100 * (1 - large) + 50 * fine + grain);
        p[3] = clamp_byte(4 * 255 * value_noise(x, y, 700, 5) - 300);
      }
    }
    return img;
  }();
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
