// PNG writing on three 4096 x 4096 inputs: a noisy photo-like texture, a smooth normal map and a
// flat synthetic texture with large single-colour areas.
//   BM_Deflate      each deflate library the writer could use (zlib, libdeflate, ISA-L) on the
//                   filtered rows, one thread, whole buffer: time and size (the writer uses
//                   libdeflate).
//   BM_PngWrite     our writer on a pool of 1, 2 and 8 threads (pass --benchmark_filter and
//                   taskset to pin it to fewer CPUs).
//   BM_LibspngWrite libspng's encoder with its defaults, the engine's PNG writer before ours: the
//                   size our output is held to.
//   BM_MaterialMapSizes  each of the seven material maps, ours against libspng's size (%).

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/png_filter.hpp"
#include "codecs/png_writer.hpp"
#include "effects/material_maps.hpp"
#include "effects/normal_map.hpp"
#include "photo_like.hpp"
#include "procedural_image.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

namespace morvane {
namespace {

constexpr std::uint32_t kSide = 4096;

Rgba8Image bumpy_source() {
  return bench::stone_like_image(kSide, kSide);
}

// Rectangles of six colours (one transparent, one half transparent) with thin borders and a
// disc.
Rgba8Image flat_texture() {
  static const std::uint8_t kColours[6][4] = {{200, 30, 30, 255}, {30, 200, 30, 255},
                                              {0, 0, 0, 0},       {240, 240, 240, 255},
                                              {30, 30, 200, 128}, {90, 90, 90, 255}};
  return bench::procedural_image(
      kSide, kSide, 1, [](std::uint32_t x, std::uint32_t y, std::uint32_t, std::uint8_t* p) {
        const bool border = x % 512 < 3 || y % 384 < 3;
        const std::uint8_t* c = kColours[border ? 5 : (x / 512 * 7 + y / 384 * 13) % 6];
        const double dx = x - 1000.0, dy = y - 2048.0;
        const bool disc = dx * dx + dy * dy < 300.0 * 300.0;
        for (int i = 0; i < 4; ++i) p[i] = disc ? (i == 1 ? 200 : 255) : c[i];
      });
}

const Rgba8Image& input(int which) {
  static const Rgba8Image noisy = bench::photo_like_image(kSide);
  static const Rgba8Image normal = *run_normal_map(bumpy_source(), Json::object());
  static const Rgba8Image flat = flat_texture();
  return which == 0 ? noisy : which == 1 ? normal : flat;
}

const char* input_name(int which) {
  return which == 0 ? "noisy" : which == 1 ? "normal-map" : "flat";
}

void set_size(benchmark::State& state, std::size_t bytes) {
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

// The filtered rows of an input, as the writer hands them to deflate.
const std::vector<std::uint8_t>& filtered(int which) {
  static std::vector<std::uint8_t> cache[3];
  std::vector<std::uint8_t>& rows = cache[which];
  if (rows.empty()) {
    const Rgba8Image& img = input(which);
    const std::size_t stride = img.stride();
    rows.resize((stride + 1) * img.height);
    PngRowFilter filter(stride);
    for (std::uint32_t y = 0; y < img.height; ++y) {
      filter.filter_row(
          std::span(img.row(y), stride),
          y == 0 ? std::span<const std::uint8_t>() : std::span(img.row(y - 1), stride),
          rows.data() + y * (stride + 1));
    }
  }
  return rows;
}

enum Library { kZlib, kLibdeflate, kIsal };

std::size_t deflate_with(Library library, int level, const std::vector<std::uint8_t>& in,
                         std::vector<std::uint8_t>& out) {
  out.resize(in.size() + in.size() / 8 + 65536);
  if (library == kZlib) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    const std::size_t n = s.total_out;
    deflateEnd(&s);
    return n;
  }
  if (library == kLibdeflate) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    const std::size_t n =
        libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    return n;
  }
  const std::uint32_t level_buf_sizes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                           ISAL_DEF_LVL3_DEFAULT};
  std::vector<std::uint8_t> level_buf(level_buf_sizes[level] + 1);
  isal_zstream s;
  isal_deflate_init(&s);
  s.level = level;
  s.level_buf = level_buf.data();
  s.level_buf_size = level_buf_sizes[level];
  s.next_in = const_cast<std::uint8_t*>(in.data());
  s.avail_in = static_cast<std::uint32_t>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<std::uint32_t>(out.size());
  s.end_of_stream = 1;
  s.flush = NO_FLUSH;
  isal_deflate(&s);
  return s.total_out;
}

// Arguments: library, level, input.
void BM_Deflate(benchmark::State& state) {
  const auto library = static_cast<Library>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const int which = static_cast<int>(state.range(2));
  const auto& rows = filtered(which);
  std::vector<std::uint8_t> out;
  std::size_t size = 0;
  for (auto _ : state) size = deflate_with(library, level, rows, out);
  const char* names[] = {"zlib", "libdeflate", "isa-l"};
  state.SetLabel(std::string(names[library]) + " " + std::to_string(level) + " " +
                 input_name(which));
  set_size(state, size);
}
BENCHMARK(BM_Deflate)
    ->ArgsProduct({{kZlib}, {1, 6, 9}, {0, 1, 2}})
    ->ArgsProduct({{kLibdeflate}, {1, 4, 5, 6, 9}, {0, 1, 2}})
    ->ArgsProduct({{kIsal}, {1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Arguments: input, threads.
void BM_PngWrite(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto threads = static_cast<std::size_t>(state.range(1));
  const Rgba8Image& img = input(which);
  WorkerPool pool(threads - 1);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = write_png(img, pool);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      return;
    }
    size = png->size();
  }
  state.SetLabel(std::string(input_name(which)) + ", " + std::to_string(threads) + " threads");
  set_size(state, size);
}
BENCHMARK(BM_PngWrite)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// libspng with its default filtering and compression; the size of its output.
std::size_t libspng_size(const Rgba8Image& img) {
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = img.width;
  ihdr.height = img.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  if (spng_encode_image(ctx.get(), img.pixels.data(), img.pixels.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return 0;
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  std::free(buffer);
  return size;
}

void BM_LibspngWrite(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) size = libspng_size(input(which));
  state.SetLabel(input_name(which));
  set_size(state, size);
}
BENCHMARK(BM_LibspngWrite)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The seven maps of the bumpy source (0) and of the noisy photo-like texture (1): each map's size
// from our writer as a percentage of libspng's (the goal: at most 102).
void BM_MaterialMapSizes(benchmark::State& state) {
  const std::vector<MaterialMap> maps = generate_material_maps(
      state.range(0) == 0 ? bumpy_source() : input(0), Json::object(), Json::object());
  for (auto _ : state) {
    for (const MaterialMap& map : maps) {
      auto ours = write_png(map.image, WorkerPool::shared());
      const std::size_t theirs = libspng_size(map.image);
      state.counters[std::string(map.key) + "_pct"] =
          ours && theirs != 0 ? 100.0 * static_cast<double>(ours->size()) / theirs : 0.0;
    }
  }
  state.SetLabel(state.range(0) == 0 ? "bumpy" : "noisy");
}
BENCHMARK(BM_MaterialMapSizes)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
