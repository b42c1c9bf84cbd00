#pragma once
// Inflating the zlib stream of a PNG written by our writer (png_writer.hpp) one stripe per task.
// The writer compresses each stripe of filtered rows (png_stripes.hpp) as raw deflate that starts
// afresh, closes every stripe but the last with an empty stored block on a byte boundary, and
// puts whole stripes in IDAT chunks. So every IDAT chunk after the first starts a stripe, and
// inside a chunk a stripe ends just after the bytes 00 00 FF FF of that stored block.
//
// Each stripe is inflated on its own by zlib, into its place among the rows, and must hold exactly
// its rows, end on a block boundary exactly at the end of its bytes (the last one with the final
// block, the others without), and refer to nothing before its own start (zlib refuses any
// distance further back than its output). A stripe that passes decodes as it would in the whole
// stream, so the answer is the sequential one; with the zlib header and the Adler-32 of all the
// data (joined from the stripes' own) checked too. Any other file is declined, never guessed at.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/worker_pool.hpp"
#include "codecs/png_stripes.hpp"

namespace morvane {

// Takes filtered rows as they are inflated, top to bottom: `rows` holds the rows from `first_row`
// on, whole, one after the other. False stops the reading, which then fails.
using FilteredRowsSink =
    std::function<bool(std::uint32_t first_row, std::span<const std::uint8_t> rows)>;

// `pieces` are the IDAT chunks' data in order: one zlib stream. The filtered rows of `plan`, each
// `filtered_row` bytes, are inflated `wave` stripes at a time (at least one), in parallel, into
// one buffer of that many stripes' rows, and handed to `sink` in order before the next wave; the
// rows of the whole image are never held at once. True when every row went to the sink and the
// whole stream proved exactly right (the Adler-32 is known only at the end); false when the
// stream is not laid out as the plan's stripes, is not exactly right, or the sink said no: rows
// may have gone to the sink before that, and must then be thrown away.
bool inflate_png_stripes(std::span<const std::span<const std::uint8_t>> pieces,
                         std::span<const PngStripe> plan, std::size_t filtered_row,
                         std::size_t wave, const FilteredRowsSink& sink, WorkerPool& pool);

// Whether two bytes make a zlib header as zlib accepts it: deflate, a window of at most 32 KiB, a
// right check value and no preset dictionary.
bool zlib_header_ok(std::uint8_t cmf, std::uint8_t flg);

}  // namespace morvane
