// The compression choice: "auto" on a 2048 x 2048 photo-like opaque image, so all four
// candidates (PNG, lossless WebP, lossy WebP, JPEG) are encoded; and each candidate on its own.

#include <benchmark/benchmark.h>

#include <cmath>

#include "codecs/compress.hpp"
#include "procedural_image.hpp"

namespace {

using morvane::Rgba8Image;

// Smooth light and colour fields, a few soft-edged shapes and fine grain: close enough to a
// photograph for the encoders' speed.
Rgba8Image make_photo(std::uint32_t w, std::uint32_t h) {
  return morvane::bench::procedural_image(
      w, h, 2024, [w, h](std::uint32_t x, std::uint32_t y, std::uint32_t seed, std::uint8_t* p) {
        const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
        const double grain = static_cast<double>(seed >> 24) / 255.0 - 0.5;
        const double light = 0.5 + 0.35 * std::sin(u * 5.1 + v * 2.3) * std::cos(v * 4.2 - u);
        const double disc = std::hypot(u - 0.6, v - 0.4) < 0.2 ? 0.25 : 0.0;
        auto channel = [&](double base) {
          const double c = 255.0 * (base * light + disc) + 6.0 * grain;
          return static_cast<std::uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
        };
        p[0] = channel(0.9 + 0.1 * u);
        p[1] = channel(0.7 + 0.2 * v);
        p[2] = channel(0.5 + 0.3 * (1 - u));
        p[3] = 255;
      });
}

void run_compress(benchmark::State& state, const char* type) {
  const Rgba8Image img = make_photo(2048, 2048);
  // The input's raw bytes: as large as the pixels (an uncompressed file), so an encoding wins.
  const morvane::Bytes raw(img.pixels.begin(), img.pixels.end());
  const morvane::Json options = {{"type", type}, {"quality", 0.9}};
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    auto result = morvane::run_compress(img, raw, "photo.bmp", options);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    out_bytes = result->bytes.size();
    benchmark::DoNotOptimize(result->bytes.data());
  }
  state.counters["out_bytes"] = static_cast<double>(out_bytes);
}

void BM_CompressAuto_2048(benchmark::State& state) {
  run_compress(state, "auto");
}
void BM_CompressPng_2048(benchmark::State& state) {
  run_compress(state, "png_lossless");
}
void BM_CompressWebpLossless_2048(benchmark::State& state) {
  run_compress(state, "webp_lossless");
}
void BM_CompressWebpLossy_2048(benchmark::State& state) {
  run_compress(state, "webp_lossy");
}
void BM_CompressJpg_2048(benchmark::State& state) {
  run_compress(state, "jpg_lossy");
}

BENCHMARK(BM_CompressAuto_2048)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompressPng_2048)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompressWebpLossless_2048)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompressWebpLossy_2048)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompressJpg_2048)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
