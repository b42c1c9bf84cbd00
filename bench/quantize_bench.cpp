// Palette quantisation of a 4096 × 4096 photo-like image to 256 colours: each palette builder,
// without dithering and with Floyd-Steinberg, and the stages on their own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "image/rgba8_image.hpp"
#include "palette/histogram.hpp"
#include "palette/map_to_palette.hpp"
#include "palette/quantize.hpp"
#include "palette/wuquant.hpp"

namespace {

using morvane::Json;
using morvane::Rgba8Image;

// Smooth light falling across the frame, a few soft colour waves, shapes with hard edges and a
// little sensor noise: many cells used unevenly, as in a photograph.
const Rgba8Image& photo() {
  static const Rgba8Image image = [] {
    constexpr std::uint32_t kSide = 4096;
    Rgba8Image img = Rgba8Image::uninitialized(kSide, kSide);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      std::uint8_t* p = img.row(y);
      const double v = y / double(kSide);
      for (std::uint32_t x = 0; x < kSide; ++x, p += 4) {
        const double u = x / double(kSide);
        const double light =
            0.35 + 0.65 * (1.0 - 0.6 * ((u - 0.3) * (u - 0.3) + (v - 0.4) * (v - 0.4)));
        double r = 150 + 80 * std::sin(u * 7.0 + v * 3.0);
        double g = 120 + 90 * std::sin(v * 5.0 - u * 2.0 + 1.0);
        double b = 100 + 70 * std::cos((u + v) * 9.0);
        const double dx = u - 0.65, dy = v - 0.6;
        if (dx * dx + dy * dy < 0.03) {  // a disc of saturated colour
          r = 230 - 60 * v;
          g = 60 + 40 * u;
          b = 40;
        }
        if (std::fmod(u * 6.0 + v * 2.0, 1.0) < 0.08) {  // stripes of shade
          r *= 0.5;
          g *= 0.55;
          b *= 0.6;
        }
        auto channel = [&](double c) {
          c = c * light + noise(rng);
          return static_cast<std::uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
        };
        p[0] = channel(r);
        p[1] = channel(g);
        p[2] = channel(b);
        p[3] = 255;
      }
    }
    return img;
  }();
  return image;
}

void BM_Quantize(benchmark::State& state, const char* algorithm) {
  const Rgba8Image& image = photo();
  const Json options = {{"algorithm", algorithm}, {"colors", 256}, {"dither", state.range(0)}};
  for (auto _ : state) {
    auto result = morvane::run_quantize(image, options);
    benchmark::DoNotOptimize(result.ok());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.pixel_count()));
}
BENCHMARK_CAPTURE(BM_Quantize, wuquant, "wuquant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quantize, rgbquant, "rgbquant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quantize, neuquant, "neuquant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state) {
  const Rgba8Image& image = photo();
  for (auto _ : state) benchmark::DoNotOptimize(morvane::build_histogram(image, 0).size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.pixel_count()));
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

// Mapping alone, every kernel (0 is plain lookup).
void BM_MapToPalette(benchmark::State& state) {
  const Rgba8Image& image = photo();
  const morvane::Palette palette =
      morvane::build_wuquant_palette(morvane::build_histogram(image, 0), 256);
  const auto level = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    Rgba8Image out = morvane::map_to_palette(image, palette, 0, level);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.pixel_count()));
}
BENCHMARK(BM_MapToPalette)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
