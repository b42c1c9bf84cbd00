// Colour adjustment, background removal and texture rip on a 4096 x 4096 image made here: a
// plain background around a textured subject, so that removal floods most of the image.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "codecs/encode_image.hpp"
#include "effects/color_adjust.hpp"
#include "effects/remove_background.hpp"
#include "effects/texture_rip.hpp"
#include "procedural_image.hpp"

namespace {

using namespace morvane;

constexpr std::uint32_t kSide = 4096;

const Rgba8Image& subject_on_plain_background() {
  static const Rgba8Image image = [] {
    return bench::procedural_image(
        kSide, kSide, 7,
        [](std::uint32_t x, std::uint32_t y, std::uint32_t state, std::uint8_t* p) {
          const std::int64_t dx = std::int64_t{x} - kSide / 2;
          const std::int64_t dy = std::int64_t{y} - kSide / 2;
          const auto grain = static_cast<std::uint8_t>(state >> 28);
          if (dx * dx + dy * dy < std::int64_t{1200} * 1200) {
            p[0] = static_cast<std::uint8_t>(x ^ y);
            p[1] = static_cast<std::uint8_t>((x >> 3) + grain);
            p[2] = static_cast<std::uint8_t>(y >> 4);
            p[3] = 255;
          } else {
            p[0] = static_cast<std::uint8_t>(236 + grain);
            p[1] = static_cast<std::uint8_t>(240 + (grain >> 1));
            p[2] = 244;
            p[3] = 255;
          }
        });
  }();
  return image;
}

void BM_ColorAdjust(benchmark::State& state) {
  const Rgba8Image& src = subject_on_plain_background();
  const Json options = {{"brightness", 0.05},
                        {"contrast", 1.2},
                        {"saturation", 1.3},
                        {"shadows", 0.1},
                        {"highlights", -0.1},
                        {"curve", 0.4},
                        {"temperature", 0.1},
                        {"tint_amount", 0.2},
                        {"tint_color", {1, 0.8, 0.6, 1}},
                        {"sharpness", state.range(0) ? 0.8 : 0.0}};
  for (auto _ : state) {
    auto out = run_color_adjust(src, options);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * src.pixel_count());
}
BENCHMARK(BM_ColorAdjust)->Arg(0)->Arg(1)->ArgName("sharpen")->Unit(benchmark::kMillisecond);

void BM_RemoveBackground(benchmark::State& state) {
  const Rgba8Image& src = subject_on_plain_background();
  const Json options = {{"edge_softness", state.range(0)}};
  for (auto _ : state) {
    auto out = run_remove_background(src, options);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * src.pixel_count());
}
BENCHMARK(BM_RemoveBackground)->Arg(0)->Arg(4)->ArgName("edge")->Unit(benchmark::kMillisecond);

void BM_TextureRip(benchmark::State& state) {
  const Rgba8Image& src = subject_on_plain_background();
  const Json options = {{"quad", {{300, 120}, {3900, 400}, {3700, 4000}, {100, 3600}}},
                        {"output_size", {kSide, kSide}},
                        {"sampling", state.range(0) ? "nearest" : "bilinear"}};
  for (auto _ : state) {
    auto out = run_texture_rip(src, options);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
BENCHMARK(BM_TextureRip)->Arg(0)->Arg(1)->ArgName("nearest")->Unit(benchmark::kMillisecond);

// The yardstick: encoding the same image as PNG, which every one of these tools does with its
// result. Each operation should take well under this.
void BM_PngEncodeOfTheSameImage(benchmark::State& state) {
  const Rgba8Image& src = subject_on_plain_background();
  for (auto _ : state) {
    auto out = encode_image(src, "png", Json::object());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * src.pixel_count());
}
BENCHMARK(BM_PngEncodeOfTheSameImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
