#pragma once
// Undoing PNG row filters for 8-bit RGB and RGBA rows, into RGBA pixels (alpha 255 for RGB).
// Rows filtered with None or Sub do not read the row above: a run of rows from one of them to
// the next does not depend on any other run, and the runs are undone at the same time.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/worker_pool.hpp"
#include "codecs/rgba8_image.hpp"

namespace morvane {

// `filtered` holds image.height rows of a filter type byte and image.width x `channels` bytes
// (`channels` 3 or 4). False when a filter type is over 4; `image` then holds no meaning.
bool unfilter_to_rgba(std::span<const std::uint8_t> filtered, unsigned channels, Rgba8Image& image,
                      WorkerPool& pool);

}  // namespace morvane
