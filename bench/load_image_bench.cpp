// Decoding speed of the loader's codecs on a 2048 x 2048 RGBA image held in memory, and of the
// whole load_image road (file read included) for PNG.

#include <benchmark/benchmark.h>
#include <spng.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/codec_decoders.hpp"
#include "codecs/load_image.hpp"
#include "procedural_image.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kSide = 2048;

// Smooth structure with a little noise, like a texture.
Bytes test_pixels() {
  const morvane::Rgba8Image img = morvane::bench::procedural_image(
      kSide, kSide, 12345,
      [](std::uint32_t ux, std::uint32_t uy, std::uint32_t seed, std::uint8_t* p) {
        const int x = static_cast<int>(ux), y = static_cast<int>(uy);
        const int noise = static_cast<int>(seed >> 29);
        p[0] = static_cast<std::uint8_t>((x / 8 + noise) & 0xFF);
        p[1] = static_cast<std::uint8_t>((y / 8 + noise) & 0xFF);
        p[2] = static_cast<std::uint8_t>(((x + y) / 16) & 0xFF);
        p[3] = static_cast<std::uint8_t>(255 - ((x * y) >> 16));
      });
  return Bytes(img.pixels.begin(), img.pixels.end());
}

Bytes png_file() {
  Bytes px = test_pixels();
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = kSide;
  ihdr.height = kSide;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t len = 0;
  int err = 0;
  auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
  Bytes out(buf, buf + len);
  std::free(buf);
  spng_ctx_free(ctx);
  return out;
}

Bytes jpeg_file() {
  Bytes px = test_pixels();
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  tjCompress2(tj, px.data(), kSide, kSide * 4, kSide, TJPF_RGBA, &buf, &len, TJSAMP_420, 90, 0);
  Bytes out(buf, buf + len);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

Bytes webp_file() {
  Bytes px = test_pixels();
  std::uint8_t* buf = nullptr;
  std::size_t len = WebPEncodeRGBA(px.data(), kSide, kSide, kSide * 4, 90, &buf);
  Bytes out(buf, buf + len);
  WebPFree(buf);
  return out;
}

template <auto Decode>
void decode_bench(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    auto img = Decode(file, morvane::kLoadLimits);
    if (!img) state.SkipWithError(img.error().c_str());
    benchmark::DoNotOptimize(img);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DecodePng(benchmark::State& state) {
  static const Bytes file = png_file();
  decode_bench<morvane::decode_png>(state, file);
}
void BM_DecodeJpeg(benchmark::State& state) {
  static const Bytes file = jpeg_file();
  decode_bench<morvane::decode_jpeg>(state, file);
}
void BM_DecodeWebp(benchmark::State& state) {
  static const Bytes file = webp_file();
  decode_bench<morvane::decode_webp>(state, file);
}

void BM_LoadPngFile(benchmark::State& state) {
  static const Bytes file = png_file();
  auto path = std::filesystem::temp_directory_path() /
              ("morvane-load-bench-" + std::to_string(::getpid()) + ".png");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  for (auto _ : state) {
    auto img = morvane::load_image(path);
    if (!img) state.SkipWithError(img.error().c_str());
    benchmark::DoNotOptimize(img);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPngFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
