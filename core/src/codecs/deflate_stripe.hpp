#pragma once
// One stripe of a zlib stream that is compressed in pieces at the same time. Each stripe is raw
// deflate (zlib, level 6) primed with the 32 KiB of uncompressed data that come before it and
// ended with a sync flush, which closes its last block on a byte boundary without ending the
// stream; only the last stripe writes the final block. The stripes' outputs joined in order,
// after the two-byte zlib header and before the Adler-32 of all the data (joined from the
// stripes' own with adler32_join), form one zlib stream.

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace morvane {

// The deflate window: how much earlier data a stripe may refer back to.
inline constexpr std::size_t DEFLATE_WINDOW = 32768;

// The zlib header of the stream: deflate, 32 KiB window, default compression level.
inline constexpr std::array<std::uint8_t, 2> ZLIB_HEADER = {0x78, 0x9C};

// zlib's strategies worth a choice for filtered image rows: its default matching, and "filtered",
// which leaves short matches to the Huffman codes (better on smooth images, worse on noisy ones).
enum class DeflateStrategy { Default, Filtered };

class DeflateStripe {
 public:
  // Starts a stripe. `before` is the uncompressed data just before it (only its last
  // DEFLATE_WINDOW bytes count; empty for the first stripe), `expected` how many bytes the
  // stripe will take in (the output is reserved for it), `last` whether it ends the stream.
  // Fails only when memory runs out.
  static Result<std::unique_ptr<DeflateStripe>> start(std::span<const std::uint8_t> before,
                                                      std::size_t expected, bool last,
                                                      DeflateStrategy strategy);
  ~DeflateStripe();
  DeflateStripe(const DeflateStripe&) = delete;
  DeflateStripe& operator=(const DeflateStripe&) = delete;

  // Compresses the next piece of the stripe's data.
  Status add(std::span<const std::uint8_t> data);
  // Closes the current block on a byte boundary, so that output().size() tells exactly what the
  // data so far cost; the stripe goes on after it.
  Status flush();
  // Ends the stripe: a sync flush, or the final block for the last stripe.
  Status finish();

  // The compressed bytes, once finished; taking them leaves the stripe empty.
  const Bytes& output() const { return out_; }
  Bytes take_output() { return std::move(out_); }
  // How many compressed bytes have been written so far.
  std::size_t compressed_size() const { return used_; }
  // The Adler-32 of the data taken in, and its length.
  std::uint32_t adler() const { return adler_; }
  std::size_t length() const { return length_; }

 private:
  DeflateStripe(bool last) : last_(last) {}
  Status deflate_all(int flush);

  z_stream stream_{};
  bool started_ = false;
  bool last_;
  Bytes out_;
  std::size_t used_ = 0;  // bytes of out_ written
  std::uint32_t adler_ = 1;
  std::size_t length_ = 0;
};

// The Adler-32 of two pieces of data one after the other, from each piece's own and the second
// piece's length.
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length);

}  // namespace morvane
