// PNG decoding both ways: with our own reader of 8-bit RGB and RGBA image data, and with libspng
// alone. The answers must be the same: the same pixels, or the same message. The first byte picks
// how the reader cuts the stream (as shipped, or chunks of a few bytes so that small inputs go
// through the parallel inflate's search for block starts and its joins); the rest is the file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/png_decode.hpp"

namespace {

constexpr std::size_t kChunkInputs[] = {0, 3, 16, 61, 256, 1024};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> png(data + 1, size - 1);
  morvane::PngDecodeSettings ours;
  ours.inflate.chunk_input = kChunkInputs[data[0] % std::size(kChunkInputs)];
  if (ours.inflate.chunk_input != 0) ours.inflate.min_parallel_input = 0;
  morvane::PngDecodeSettings libspng_only;
  libspng_only.own_reader = false;

  const auto a = morvane::decode_png(png, morvane::kLoadLimits, ours);
  const auto b = morvane::decode_png(png, morvane::kLoadLimits, libspng_only);
  if (a.ok() != b.ok()) __builtin_trap();
  if (!a.ok() && a.error() != b.error()) __builtin_trap();
  if (a.ok() && (a->width != b->width || a->height != b->height || a->pixels != b->pixels)) {
    __builtin_trap();
  }
  return 0;
}
