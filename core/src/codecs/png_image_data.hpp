#pragma once
// Reading the image data of an 8-bit RGB or RGBA, non-interlaced PNG ourselves, on the worker
// pool: the run of IDAT chunks from the first is checked (CRC-32), the zlib stream in their data
// inflated a block of rows at a time, and each block's rows unfiltered (png_unfilter.hpp) before
// the next is inflated into the same buffer, so the filtered rows are never held whole. The
// stream is inflated either one stripe per task, a wave of stripes a block, when it is laid out
// as our writer lays it out (png_stripe_inflate.hpp), or else from start to end by zlib.
//
// It only ever answers with the pixels libspng would give, or declines: any irregularity (a chunk
// cut short or with a wrong CRC, a stream zlib would refuse, one that holds more or less than the
// rows, a wrong Adler-32, a filter type over 4) leaves the file to libspng, which then decodes it,
// or refuses it with its own message, as it always has.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/worker_pool.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct PngReadSettings {
  bool stripes = true;  // false: the stream is always inflated whole
  // The stripe count the writer was asked for (PngWriteSettings::stripes); 0 as it chooses.
  std::uint32_t stripe_count = 0;
  // Filtered bytes inflated before they are unfiltered, when inflating from start to end: whole
  // rows, at least one; 0 for about 4 MiB.
  std::size_t block_bytes = 0;
  // Stripes inflated at once; 0 for one a thread of the pool.
  std::size_t wave_stripes = 0;
};

enum class PngImageRead {
  Declined,  // left to libspng
  Whole,     // inflated whole
  Stripes,   // inflated one stripe per task
};

// `png` is the whole file, whose chunks before the first IDAT libspng has read without complaint;
// `channels` is 3 (RGB, without tRNS) or 4. Unless declined, `image` (of the header's size) now
// holds the pixels.
PngImageRead read_png_image_data(std::span<const std::uint8_t> png, unsigned channels,
                                 Rgba8Image& image, WorkerPool& pool,
                                 const PngReadSettings& settings = {});

}  // namespace morvane
