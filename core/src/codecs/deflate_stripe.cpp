#include "codecs/deflate_stripe.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "base/limits.hpp"

namespace morvane {

namespace {

// libdeflate's level 5: on image rows within about 1 % of zlib's level 6 in a fifth of its time;
// its level 6 saves a further 1 % for 1.7 times the time.
constexpr int kLibdeflateLevel = 5;
// zlib's level 6 with a search cut short (its good, lazy and nice lengths and chain): within a
// few per cent of the full search on grey maps, in under half the time.
constexpr int kZlibLevel = 6;
constexpr int kZlibGood = 4, kZlibLazy = 16, kZlibNice = 128, kZlibChain = 48;
// Rows that compress more than this many times over go to zlib.
constexpr std::size_t kTinyRatio = 32;
constexpr int kRawWindowBits = -15;  // raw deflate: no zlib header or trailer of its own
constexpr int kMemLevel = 8;

// zlib counts in 32-bit units: large pieces go in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

// The empty stored block that closes a stripe on a byte boundary: after its three header bits
// (not final, stored) and the padding, a length of 0 and its complement.
constexpr std::uint8_t kEmptyStoredTail[] = {0x00, 0x00, 0xFF, 0xFF};

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};

struct DeflateEnd {
  void operator()(z_stream* s) const { deflateEnd(s); }
};

Failure out_of_memory() {
  return fail(limits::kMemoryExceeded);
}

// Reads the raw deflate stream in out[0, size) block by block with zlib, clears the final-block
// mark of its last block and appends an empty stored block (at most five bytes, which `out` must
// have room for beyond `size`), so that more blocks may follow. Throws std::bad_alloc when memory
// runs out.
Status reopen_end(std::span<std::uint8_t> out, std::size_t& size) {
  z_stream s{};
  if (inflateInit2(&s, kRawWindowBits) != Z_OK) return out_of_memory();
  std::unique_ptr<z_stream, InflateEnd> owner(&s);
  std::vector<std::uint8_t> sink(std::size_t{64} << 10);  // the data read back, thrown away

  s.next_in = out.data();
  std::size_t left = size;
  std::size_t last_header_bit = 0;  // where the block being read began
  int unused = 0;                   // bits left over in the last byte once the last block ends
  for (;;) {
    const uInt feed = static_cast<uInt>(std::min(left, kSlice));
    s.avail_in = feed;
    s.next_out = sink.data();
    s.avail_out = static_cast<uInt>(sink.size());
    const int rc = inflate(&s, Z_BLOCK);
    left -= feed - s.avail_in;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("PNG compression failed");
    if (s.data_type & 128) {
      // Between blocks: after the last one the stream is done, else the next block's header
      // starts at the first unread bit.
      unused = s.data_type & 7;
      if (s.data_type & 64) break;
      const std::size_t read = static_cast<std::size_t>(s.next_in - out.data());
      last_header_bit = read * 8 - static_cast<std::size_t>(unused);
    } else if (rc == Z_BUF_ERROR && left == 0 && s.avail_out != 0) {
      return fail("PNG compression failed");  // the stream stops inside a block
    }
  }
  std::uint8_t& header = out[last_header_bit / 8];
  const auto final_mark = static_cast<std::uint8_t>(1u << (last_header_bit % 8));
  if (left != 0 || (header & final_mark) == 0) return fail("PNG compression failed");
  header &= static_cast<std::uint8_t>(~final_mark);
  // The bits after the end of the last block are zero; the stored block's three header bits,
  // also zero, fit in them when there are three or more, else they spill into a byte of their own.
  out[size - 1] &= static_cast<std::uint8_t>(0xFFu >> unused);
  if (unused < 3) out[size++] = 0;
  std::copy(std::begin(kEmptyStoredTail), std::end(kEmptyStoredTail), out.begin() + size);
  size += sizeof kEmptyStoredTail;
  return {};
}

// The bytes an empty stored block may add to a stream that ends its last block: a byte for its
// header bits and the four of its length.
constexpr std::size_t kCloseBytes = 1 + sizeof kEmptyStoredTail;

// `data` as one whole raw deflate stream, ending with its final block, written at the start of
// `out` (deflate_stripe_room(data.size()) bytes at least); answers its length.
Result<std::size_t> compress_libdeflate_into(std::span<const std::uint8_t> data,
                                             std::span<std::uint8_t> out) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kLibdeflateLevel));
  if (!compressor) return out_of_memory();
  const std::size_t written = libdeflate_deflate_compress(compressor.get(), data.data(),
                                                          data.size(), out.data(), out.size());
  if (written == 0) return fail("PNG compression failed");
  return written;
}

// The same in memory of its own.
Result<Bytes> compress_libdeflate(std::span<const std::uint8_t> data) {
  Bytes out(deflate_stripe_room(data.size()));
  auto written = compress_libdeflate_into(data, out);
  if (!written) return written.failure();
  out.resize(*written);
  return out;
}

// `data` as one raw deflate stream from zlib, ended with its final block when `last`, else with a
// sync flush, written at the start of `out` (deflate_stripe_room(data.size()) bytes at least,
// more than zlib's bound); answers its length.
Result<std::size_t> compress_zlib_into(std::span<const std::uint8_t> data, bool last,
                                       std::span<std::uint8_t> out) {
  z_stream s{};
  if (deflateInit2(&s, kZlibLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return out_of_memory();
  }
  std::unique_ptr<z_stream, DeflateEnd> owner(&s);
  deflateTune(&s, kZlibGood, kZlibLazy, kZlibNice, kZlibChain);
  std::size_t used = 0;
  for (;;) {
    const std::size_t take = std::min(data.size(), kSlice);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(take);
    data = data.subspan(take);
    const int flush = !data.empty() ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    do {
      if (used == out.size()) return fail("PNG compression failed");
      const std::size_t room = std::min(out.size() - used, kSlice);
      s.next_out = out.data() + used;
      s.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&s, flush);
      used += room - s.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("PNG compression failed");
    } while (s.avail_out == 0);
    if (data.empty()) break;
  }
  return used;
}

// The same in memory of its own.
Result<Bytes> compress_zlib(std::span<const std::uint8_t> data, bool last) {
  Bytes out(deflate_stripe_room(data.size()));
  auto written = compress_zlib_into(data, last, out);
  if (!written) return written.failure();
  out.resize(*written);
  return out;
}

}  // namespace

std::size_t deflate_stripe_room(std::size_t length) {
  // zlib's bound with its wrapper is above its bound for raw deflate; sixteen bytes more cover
  // the sync flush.
  return std::max(libdeflate_deflate_compress_bound(nullptr, length) + kCloseBytes,
                  std::size_t{compressBound(static_cast<uLong>(length))} + 16);
}

Result<StripeInRoom> deflate_stripe_into(std::span<const std::uint8_t> data, bool last,
                                         StripeCoder coder, std::span<std::uint8_t> room) {
  try {
    if (room.size() < deflate_stripe_room(data.size())) return fail("PNG compression failed");
    StripeInRoom stripe;
    if (coder == StripeCoder::Zlib) {
      auto written = compress_zlib_into(data, last, room);
      if (!written) return written.failure();
      stripe.size = *written;
    } else {
      auto written = compress_libdeflate_into(data, room.first(room.size() - kCloseBytes));
      if (!written) return written.failure();
      stripe.size = *written;
      // zlib's sync flush already left the stream open; libdeflate always ends it.
      if (!last) {
        if (auto ok = reopen_end(room, stripe.size); !ok) return ok.failure();
      }
    }
    stripe.adler = libdeflate_adler32(1, data.data(), data.size());
    stripe.length = data.size();
    return stripe;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

Result<DeflatedStripe> deflate_stripe(std::span<const std::uint8_t> data, bool last,
                                      StripeCoder coder) {
  try {
    Bytes room(deflate_stripe_room(data.size()));
    auto in_room = deflate_stripe_into(data, last, coder, room);
    if (!in_room) return in_room.failure();
    room.resize(in_room->size);
    room.shrink_to_fit();
    return DeflatedStripe{std::move(room), in_room->adler, in_room->length};
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

Result<StripeCoder> better_coder(std::span<const std::uint8_t> sample) {
  try {
    auto fast = compress_libdeflate(sample);
    if (!fast) return fast.failure();
    auto zlib = compress_zlib(sample, true);
    if (!zlib) return zlib.failure();
    // On rows that shrink to almost nothing, libdeflate's short blocks (each with its own code
    // tables) cost more than the sample shows, and zlib is the faster there too.
    const bool tiny = zlib->size() * kTinyRatio < sample.size();
    return tiny || zlib->size() < fast->size() ? StripeCoder::Zlib : StripeCoder::Libdeflate;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
  return static_cast<std::uint32_t>(
      adler32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace morvane
