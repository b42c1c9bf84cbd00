#pragma once
// A DEFLATE decoder that works block by block from any block of a stream, stops at a block
// boundary and resumes from there. It refuses what zlib's inflate refuses: an over-subscribed
// code, an incomplete one other than a lone one-bit code for literals and lengths or distances
// (whose unused code is then invalid), too many length or distance codes, a missing end-of-block
// code, a repeat with nothing to repeat or past the end, a stored block whose length and its
// complement differ, block type 3, the codes 286, 287 and distance codes 30 and 31, and a
// distance back past the start of the stream. A stream it decodes whole is one zlib decodes to
// the same bytes.
//
// A decoder started inside a stream does not know the 32 KiB before its start. Until the last
// 32 KiB it has written hold nothing taken from there, it writes 16-bit elements: a byte value,
// or 256 + i for byte i of the unknown window (i from 0, 32 KiB back, to 32767, the last byte
// before the start). From then on it writes bytes.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "codecs/deflate_input.hpp"

namespace morvane {

static_assert(std::endian::native == std::endian::little, "the bit reader loads words as is");

inline constexpr std::size_t DEFLATE_WINDOW = 32768;
// A decoder's buffers end this far past its output: a match may be copied in words that end up
// to 16 bytes past its last byte.
inline constexpr std::size_t DEFLATE_OUTPUT_SLACK = 258 + 16;

// Where a decoder starts: the first bit of a block header, or (stored_body) the LEN field of a
// stored block at byte bit / 8, its header taken as read and not final.
struct DeflateStart {
  std::uint64_t bit = 0;
  bool stored_body = false;
};

enum class DeflateStop {
  Boundary,  // at a block boundary at or after the stop asked for
  Final,     // after the stream's final block
  Error,     // the data is not DEFLATE, the output passed its cap, or memory ran out
};

// Memory shared by the decoders of one stream: each counts its buffers in, and one that would pass
// the limit stops with an error instead of growing.
struct DeflateBudget {
  std::atomic<std::size_t> used{0};
  std::size_t limit = 0;
};

struct DeflateOutput {
  std::size_t max_elements = 0;  // more output than this is an error
  std::size_t expected = 0;      // what to make room for at first
};

class DeflateDecoder {
 public:
  // `input` is the whole stream (it must outlive the decoder): the decoder reads from `start` on,
  // as far as the data goes. With `knows_window` it starts at the beginning of the stream, with
  // no window before it, and writes bytes from the start.
  DeflateDecoder(const DeflateInput& input, DeflateStart start, bool knows_window,
                 const DeflateOutput& output, DeflateBudget& budget);
  ~DeflateDecoder();
  DeflateDecoder(const DeflateDecoder&) = delete;
  DeflateDecoder& operator=(const DeflateDecoder&) = delete;

  // Decodes whole blocks until the next one would start at or after bit `stop_bit`, or until the
  // final block has ended. Called again after Boundary, it goes on from there; after Final or
  // Error it answers the same again.
  DeflateStop run(std::uint64_t stop_bit);

  // Where the decoder stands: a block boundary, or the end of the final block.
  std::uint64_t bit_position() const { return reader_.position(); }
  // After an Error: whether it came from the output cap rather than the data.
  bool output_full() const { return output_full_; }

  // What has been written: first the 16-bit elements, then the bytes.
  std::span<const std::uint16_t> wide() const { return {wide_.data, wide_.used}; }
  std::span<const std::uint8_t> bytes() const {
    return {bytes_.data + window_prefix_, bytes_.used - window_prefix_};
  }
  std::size_t size() const { return wide_.used + bytes_.used - window_prefix_; }

  // Turns the 16-bit part into bytes where it lies, its window references taken from `window`,
  // the `available` bytes before the decoder's start (at most 32 KiB, the last of them at
  // window[DEFLATE_WINDOW - 1]). Returns those bytes; nothing for a reference to a byte that is
  // not available (before the start of the stream).
  std::optional<std::span<const std::uint8_t>> narrow_wide(const std::uint8_t* window,
                                                           std::size_t available);

  // Reads the stream's bits, least significant first, a word at a time within a piece and a byte
  // at a time across the end of one.
  struct BitReader {
    const DeflateInput* input = nullptr;
    std::size_t piece = 0;
    const std::uint8_t* piece_begin = nullptr;
    std::size_t piece_start = 0;  // stream offset of piece_begin
    const std::uint8_t* in = nullptr;
    const std::uint8_t* end = nullptr;  // of the piece
    std::uint64_t buf = 0;
    unsigned left = 0;      // valid bits in buf
    unsigned overread = 0;  // zero bytes taken past the end of the stream

    // Starts over at byte `at` of the stream.
    void seek(std::size_t at);
    // At least 57 bits in buf, zeros past the end; false once far past the end. A word at a time
    // while the piece has eight bytes left, else byte by byte.
    bool refill() {
      if (end - in < 8) return refill_bytes();
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      buf |= word << left;
      const unsigned bytes = (63 - left) >> 3;
      in += bytes;
      left += bytes * 8;
      return true;
    }
    bool refill_bytes();
    std::uint32_t peek(unsigned n) const {
      return static_cast<std::uint32_t>(buf) & ((std::uint32_t{1} << n) - 1);
    }
    void drop(unsigned n) {
      buf >>= n;
      left -= n;
    }
    std::uint32_t take(unsigned n) {
      const std::uint32_t v = peek(n);
      drop(n);
      return v;
    }
    std::uint64_t position() const {
      return (piece_start + static_cast<std::uint64_t>(in - piece_begin) + overread) * 8 - left;
    }
  };

  // Output storage: elements of T, `used` of `capacity` written.
  template <class T>
  struct Storage {
    T* data = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };

  struct Tables;

 private:
  DeflateStop run_blocks(std::uint64_t stop_bit);
  bool decode_block();
  bool stored_block();
  bool read_dynamic_tables();
  enum class BlockEnd { End, Error, WindowClear };
  bool huffman_block();
  template <class T>
  BlockEnd huffman(Storage<T>& out);
  template <class T>
  bool room(Storage<T>& out, std::size_t more, std::size_t most, std::size_t expected);
  bool room_for_bytes(std::size_t more);
  bool room_for_wide(std::size_t more);
  bool leave_wide_mode();

  BitReader reader_;
  bool wide_mode_;
  bool stored_pending_;
  bool final_seen_ = false;
  bool failed_ = false;
  bool output_full_ = false;
  DeflateOutput output_;
  DeflateBudget& budget_;
  std::size_t charged_ = 0;

  Storage<std::uint16_t> wide_;
  std::size_t marker_end_ = 0;  // no element from here on refers to the unknown window
  // Byte mode: the last 32 KiB of wide mode (window_prefix_ bytes), then the output.
  Storage<std::uint8_t> bytes_;
  std::size_t window_prefix_ = 0;

  std::unique_ptr<Tables> tables_;
};

}  // namespace morvane
