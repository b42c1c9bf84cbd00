#pragma once
// Inflating one zlib stream on several threads. The compressed data is cut into chunks; in every
// chunk but the first a block start is looked for (deflate_block_search.hpp), and all chunks are
// decoded from their starts at the same time, a chunk writing references to the unknown 32 KiB
// before it where its data reaches back there. A chunk counts only when the chunk before it,
// itself decoded from a start known to be right, reaches a block boundary exactly at its start;
// otherwise the chunk before goes on through the chunk's data itself. Once the chain is known,
// the 32 KiB before each chunk are put together in order and every chunk's references are
// replaced by the bytes they stand for, at once.
//
// The stream must be exactly right: a zlib header that zlib accepts (no preset dictionary),
// DEFLATE data that zlib's inflate decodes (see deflate_decoder.hpp), exactly the expected
// length, and a matching Adler-32. Bytes after the Adler-32 are ignored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/deflate_decoder.hpp"
#include "codecs/deflate_input.hpp"

namespace morvane {

struct InflateSettings {
  // Streams shorter than this are decoded on the calling thread.
  std::size_t min_parallel_input = std::size_t{256} << 10;
  // Compressed bytes a chunk: 0 chooses about four chunks a thread, each at least 128 KiB.
  std::size_t chunk_input = 0;
};

// The inflated data: pieces, one after the other, held in the buffers the decoders wrote.
class InflatedData {
 public:
  InflatedData();
  InflatedData(InflatedData&&) noexcept;
  InflatedData& operator=(InflatedData&&) noexcept;
  ~InflatedData();

  std::size_t size() const { return size_; }
  std::span<const std::span<const std::uint8_t>> pieces() const { return pieces_; }

 private:
  friend std::optional<InflatedData> inflate_zlib(const DeflateInput&, std::size_t, WorkerPool&,
                                                  const InflateSettings&,
                                                  std::span<const std::size_t>);
  std::size_t size_ = 0;
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::unique_ptr<DeflateBudget> budget_;
  std::vector<std::unique_ptr<DeflateDecoder>> decoders_;
};

// Inflates `zlib` (which must outlive the result), a stream that holds exactly `length` bytes.
// `likely_starts` are offsets in the stream where blocks may well start (a PNG writer's IDAT
// chunks often begin with a block), tried before the search. Nothing when the stream is not
// exactly as above, or memory runs out.
std::optional<InflatedData> inflate_zlib(const DeflateInput& zlib, std::size_t length,
                                         WorkerPool& pool, const InflateSettings& settings = {},
                                         std::span<const std::size_t> likely_starts = {});

// The same for a stream in one piece, into out[0, length) (out holds at least `length` bytes).
// False as above.
bool inflate_zlib_exact(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> out,
                        std::size_t length, WorkerPool& pool, const InflateSettings& settings = {});

}  // namespace morvane
