// PNG reading on 4096 x 4096 photo-like images, our decoder against libspng on the same file in
// the same run. Three files, as the studio meets them: rows unfiltered and zlib level 6 in 8 KiB
// IDAT chunks (as vips writes PNG), libspng's encoder with its defaults (adaptive filters), and
// our own writer's output (adaptive filters, 32 stripes); RGBA, and the first also as RGB.
//   BM_PngDecode   each iteration decodes the file with our decoder as shipped and with libspng
//                  alone, one after the other; counters: both medians and ours as a ratio to
//                  libspng (goal <= 0.5; files not in our writer's stripes go to libspng, so
//                  theirs stay near 1); the load average at the start.
//   BM_Inflate     the image data's zlib stream alone: libdeflate whole-buffer and zlib, each on
//                  one file (medians).

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/png_decode.hpp"
#include "codecs/png_writer.hpp"
#include "photo_like.hpp"

namespace morvane {
namespace {

using Data = std::vector<std::uint8_t>;
constexpr std::uint32_t kSide = 4096;
constexpr double kGoal = 0.5;

const Rgba8Image& photo() {
  static const Rgba8Image image = bench::photo_like_image(kSide);
  return image;
}

void put_be32(Data& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_chunk(Data& png, const char* type, const std::uint8_t* data, std::size_t n) {
  put_be32(png, static_cast<std::uint32_t>(n));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data, data + n);
  put_be32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, png.size() - start)));
}

// Unfiltered rows, zlib level 6, IDAT chunks of 8 KiB: the way vips writes PNG.
Data unfiltered_png(unsigned channels) {
  const Rgba8Image& img = photo();
  const std::size_t row = std::size_t{kSide} * channels;
  Data raw;
  raw.reserve((row + 1) * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);
    const std::uint8_t* p = img.row(y);
    for (std::uint32_t x = 0; x < kSide; ++x)
      raw.insert(raw.end(), p + x * 4, p + x * 4 + channels);
  }
  uLongf size = compressBound(raw.size());
  Data stream(size);
  compress2(stream.data(), &size, raw.data(), raw.size(), 6);
  stream.resize(size);
  Data png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Data ihdr;
  put_be32(ihdr, kSide);
  put_be32(ihdr, kSide);
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
  put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
  for (std::size_t at = 0; at < stream.size(); at += 8192) {
    put_chunk(png, "IDAT", stream.data() + at, std::min<std::size_t>(8192, stream.size() - at));
  }
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Data libspng_png() {
  const Rgba8Image& img = photo();
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = kSide;
  ihdr.height = kSide;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  spng_encode_image(ctx.get(), img.pixels.data(), img.pixels.size(), SPNG_FMT_PNG,
                    SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  int error = 0;
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx.get(), &size, &error));
  Data png(buffer, buffer + size);
  std::free(buffer);
  return png;
}

Data our_png() {
  auto png = write_png(photo(), WorkerPool::shared());
  return Data(png->begin(), png->end());
}

const Data& file(int which) {
  static const Data files[] = {unfiltered_png(4), unfiltered_png(3), libspng_png(), our_png()};
  return files[which];
}

const char* file_name(int which) {
  static const char* names[] = {"unfiltered RGBA (vips-like)", "unfiltered RGB (vips-like)",
                                "libspng-encoded RGBA", "our writer's RGBA"};
  return names[which];
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_PngDecode(benchmark::State& state) {
  const Data& png = file(static_cast<int>(state.range(0)));
  PngDecodeSettings libspng_only;
  libspng_only.own_reader = false;
  double load = 0;
  getloadavg(&load, 1);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    ours.push_back(time_ms([&] {
      auto img = decode_png(png, kLoadLimits, PngDecodeSettings{});
      if (!img) state.SkipWithError(img.error().c_str());
      benchmark::DoNotOptimize(img);
    }));
    theirs.push_back(time_ms([&] {
      auto img = decode_png(png, kLoadLimits, libspng_only);
      benchmark::DoNotOptimize(img);
    }));
  }
  const double ratio = median(ours) / median(theirs);
  state.counters["ours_ms"] = median(ours);
  state.counters["libspng_ms"] = median(theirs);
  state.counters["ratio"] = ratio;
  state.counters["load"] = load;
  state.SetLabel(std::string(file_name(static_cast<int>(state.range(0)))) +
                 ", goal ratio <= " + std::to_string(kGoal).substr(0, 3) +
                 (ratio <= kGoal ? " ok" : " SLOWER THAN GOAL"));
}
BENCHMARK(BM_PngDecode)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseRealTime();

// The zlib stream of a file's image data, IDAT chunks joined.
Data image_stream(const Data& png) {
  Data stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                            std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) {
      stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + n);
    }
    at += 12 + n;
  }
  return stream;
}

// Arguments: file, decoder (1 libdeflate, 2 zlib).
void BM_Inflate(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Data stream = image_stream(file(which));
  const std::size_t length = (std::size_t{kSide} * (which == 1 ? 3 : 4) + 1) * kSide;
  PixelBuffer out(length);
  std::vector<double> times;
  const int decoder = static_cast<int>(state.range(1));
  for (auto _ : state) {
    times.push_back(time_ms([&] {
      bool ok = false;
      if (decoder == 1) {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ok = libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), length,
                                        nullptr) == LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(d);
      } else {
        uLongf size = length;
        ok = uncompress(out.data(), &size, stream.data(), stream.size()) == Z_OK;
      }
      if (!ok) state.SkipWithError("the stream did not inflate");
    }));
  }
  const char* names[] = {"", "libdeflate", "zlib"};
  state.counters["median_ms"] = median(times);
  state.SetLabel(std::string(names[decoder]) + ", " + file_name(which));
}
BENCHMARK(BM_Inflate)
    ->ArgsProduct({{0, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
