#pragma once
// Inflating one zlib stream on several threads. The compressed data is cut into chunks; in each
// chunk but the first, a block start is looked for (a dynamic Huffman block header that makes a
// valid code, or a stored block's length and its complement, either confirmed by decoding the
// blocks that follow), and every chunk is decoded from there at the same time, references into
// the unknown 32 KiB before it kept as such. A chunk's result counts only when the chunk before
// it, decoded from a start already known to be right, reaches a block boundary exactly at that
// block start; otherwise the chunk before goes on through the chunk's data itself. The references
// are then filled in from the bytes before each chunk, in order.
//
// The stream must be exactly right: a zlib header that zlib accepts (no preset dictionary),
// DEFLATE data that zlib's inflate decodes (see deflate_decoder.hpp), exactly the expected
// length, and a matching Adler-32. Bytes after the Adler-32 are ignored.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/worker_pool.hpp"
#include "codecs/deflate_decoder.hpp"

namespace morvane {

struct InflateSettings {
  // Streams shorter than this are decoded on the calling thread.
  std::size_t min_parallel_input = std::size_t{256} << 10;
  // Compressed bytes a chunk: 0 chooses about four chunks a thread, each at least 128 KiB.
  std::size_t chunk_input = 0;
};

// Inflates `zlib` into out[0, length), which must have length + DEFLATE_OUTPUT_SLACK bytes (the
// part past `length` is scratch). False when the stream is not exactly as above, or memory runs
// out; `out` then holds no meaning.
bool inflate_zlib_exact(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> out,
                        std::size_t length, WorkerPool& pool, const InflateSettings& settings = {});

}  // namespace morvane
