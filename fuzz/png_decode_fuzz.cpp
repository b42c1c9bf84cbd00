// PNG decoding both ways: with our own reader of 8-bit RGB and RGBA image data, and with libspng
// alone. The answers must be the same: the same pixels, or the same message. The first byte picks
// the stripes the reader looks for: laid out as the writer chooses or as it lays out a given count
// (so that small files can be cut in several stripes); the rest is the file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/png_decode.hpp"

namespace {

constexpr std::uint32_t kStripeCounts[] = {0, 2, 3, 4, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> png(data + 1, size - 1);
  morvane::PngDecodeSettings ours;
  ours.read.stripe_count = kStripeCounts[data[0] % std::size(kStripeCounts)];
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
