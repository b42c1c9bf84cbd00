#pragma once
// The engine's PNG writer: 8-bit RGBA, not interlaced, the chunks IHDR, IDAT and IEND only.
// Each row gets the filter whose output has the smallest sum of absolute values; the filtered
// rows are cut into stripes that are filtered and compressed at the same time on a worker pool
// (each by libdeflate or zlib, whichever does better on the stripe's first rows) and joined into
// one zlib stream, carried in IDAT chunks of whole stripes.
// The stripes depend only on the image's size, so the bytes written are the same whatever the
// number of threads.

#include <cstdint>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/worker_pool.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct PngWriteSettings {
  // How many stripes the rows are cut into: 0 chooses by size (at least 256 KiB of filtered rows
  // a stripe, 32 stripes unless that makes them larger than 8 MiB), so an image of up to 256 KiB
  // stays on one thread. More stripes than rows give every row a stripe of its own.
  std::uint32_t stripes = 0;
};

// The whole PNG file in memory. Fails with "Memory limit exceeded" when memory runs out, and
// with libspng's texts for a side of 0.
Result<Bytes> write_png(const Rgba8Image& image, WorkerPool& pool,
                        const PngWriteSettings& settings = {});

}  // namespace morvane
