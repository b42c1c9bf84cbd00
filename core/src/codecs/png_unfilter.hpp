#pragma once
// Undoing PNG row filters for 8-bit RGB and RGBA rows, straight into RGBA pixels (alpha 255 for
// RGB). A pixel depends on the pixel to its left and the ones above it and above-left, so the
// rows are cut into bands, one task each, and each band is undone a column block at a time
// across its rows: a band whose first row reads the row above waits for the band above to finish
// the same block of its last row, and so follows it one block behind.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/worker_pool.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Rows first_row ... first_row + rows.size() - 1 of the image: rows[i] points at row
// first_row + i's filter type byte, followed by image.width x `channels` bytes (`channels` 3 or
// 4). The rows above first_row must be in `image` already, so an image can be undone a block of
// rows at a time, top to bottom. False when a filter type is over 4 or the rows run past the
// image; `image` then holds no meaning.
bool unfilter_to_rgba(std::span<const std::uint8_t* const> rows, std::uint32_t first_row,
                      unsigned channels, Rgba8Image& image, WorkerPool& pool);

}  // namespace morvane
