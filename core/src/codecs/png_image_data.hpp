#pragma once
// Reading the image data of an 8-bit RGB or RGBA, non-interlaced PNG written by our own writer,
// on the worker pool: the zlib stream in the run of IDAT chunks from the first is inflated one
// stripe per task (png_stripe_inflate.hpp), a wave of about one stripe a thread at a time, each
// wave's rows unfiltered into the image (png_unfilter.hpp) before the next wave is inflated into
// the same buffer, so the filtered rows are never held whole; then the chunks are checked
// (CRC-32).
//
// It only ever answers with the pixels libspng would give, or declines: a stream not laid out in
// our writer's stripes, and any irregularity (a chunk cut short or with a wrong CRC, a stream zlib
// would refuse, one that holds more or less than the rows, a wrong Adler-32, a filter type over 4)
// leaves the file to libspng, which then decodes it from scratch over whatever rows were
// written, or refuses it with its own message, as it always has. (Inflating other streams whole
// ourselves gained nothing over libspng, which reads them row by row without an image-sized
// buffer of filtered rows.)

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/worker_pool.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct PngReadSettings {
  // The stripe count the writer was asked for (PngWriteSettings::stripes); 0 as it chooses.
  std::uint32_t stripe_count = 0;
  // Stripes inflated at once; 0 for one a thread of the pool.
  std::size_t wave_stripes = 0;
};

enum class PngImageRead {
  Declined,  // left to libspng
  Stripes,   // inflated one stripe per task
};

// `png` is the whole file, whose chunks before the first IDAT libspng has read without complaint;
// `channels` is 3 (RGB, without tRNS) or 4. Unless declined, `image` (of the header's size) now
// holds the pixels.
PngImageRead read_png_image_data(std::span<const std::uint8_t> png, unsigned channels,
                                 Rgba8Image& image, WorkerPool& pool,
                                 const PngReadSettings& settings = {});

}  // namespace morvane
