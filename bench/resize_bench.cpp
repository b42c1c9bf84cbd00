// The resampler on raw pixels: Lanczos3 reduction 4096² -> 3000² and enlargement 2048² -> 4096².
//
// Called as `bench_resize --raw IN W H OUT W2 H2` it instead reads W x H raw RGBA pixels from IN,
// resizes them with Lanczos3 to W2 x H2 and writes the raw pixels to OUT: the whole-command form
// that bench/peers/resize.sh times against the peer tools.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "image/resize.hpp"
#include "procedural_image.hpp"

namespace {

using morvane::Rgba8Image;

// A photo-like test image: smooth gradients with some fine texture, varying alpha.
Rgba8Image make_source(std::uint32_t w, std::uint32_t h) {
  return morvane::bench::procedural_image(
      w, h, 12345, [w, h](std::uint32_t x, std::uint32_t y, std::uint32_t grain, std::uint8_t* p) {
        const std::uint32_t noise = grain >> 28;
        p[0] = static_cast<std::uint8_t>((x * 255 / w + noise) & 0xFF);
        p[1] = static_cast<std::uint8_t>((y * 255 / h + noise) & 0xFF);
        p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + ((x ^ y) & 31)) & 0xFF);
        p[3] = static_cast<std::uint8_t>(200 + (noise & 31));
      });
}

void run_resize(benchmark::State& state, std::uint32_t sw, std::uint32_t sh, std::uint32_t dw,
                std::uint32_t dh, morvane::ResizeFilter filter) {
  const Rgba8Image src = make_source(sw, sh);
  for (auto _ : state) {
    Rgba8Image out = morvane::resize_image(src, dw, dh, filter);
    benchmark::DoNotOptimize(out.pixels.data());
    benchmark::ClobberMemory();
  }
  morvane::bench::set_megapixel_rate(state, "Mpix_out/s", static_cast<double>(dw) * dh);
}

void BM_Lanczos3_4096_to_3000(benchmark::State& state) {
  run_resize(state, 4096, 4096, 3000, 3000, morvane::ResizeFilter::Lanczos3);
}
void BM_Lanczos3_2048_to_4096(benchmark::State& state) {
  run_resize(state, 2048, 2048, 4096, 4096, morvane::ResizeFilter::Lanczos3);
}
void BM_Nearest_2048_to_4096(benchmark::State& state) {
  run_resize(state, 2048, 2048, 4096, 4096, morvane::ResizeFilter::Nearest);
}

BENCHMARK(BM_Lanczos3_4096_to_3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Lanczos3_2048_to_4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Nearest_2048_to_4096)->Unit(benchmark::kMillisecond);

int run_raw(char** argv) {
  const std::uint32_t sw = std::strtoul(argv[3], nullptr, 10);
  const std::uint32_t sh = std::strtoul(argv[4], nullptr, 10);
  const std::uint32_t dw = std::strtoul(argv[6], nullptr, 10);
  const std::uint32_t dh = std::strtoul(argv[7], nullptr, 10);
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || sw > 16384 || sh > 16384 || dw > 16384 ||
      dh > 16384) {
    std::cerr << "sizes must lie in 1 ... 16384\n";
    return 2;
  }
  Rgba8Image src = Rgba8Image::uninitialized(sw, sh);
  std::ifstream in(argv[2], std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(src.pixels.data()),
               static_cast<std::streamsize>(src.pixels.size()))) {
    std::cerr << "cannot read " << sw << "x" << sh << " RGBA pixels from " << argv[2] << "\n";
    return 1;
  }
  Rgba8Image out = morvane::resize_image(src, dw, dh, morvane::ResizeFilter::Lanczos3);
  std::ofstream os(argv[5], std::ios::binary);
  os.write(reinterpret_cast<const char*>(out.pixels.data()),
           static_cast<std::streamsize>(out.pixels.size()));
  return os ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--raw") == 0) return run_raw(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
