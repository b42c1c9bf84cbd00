#include "codecs/parallel_inflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace morvane {

namespace {

constexpr std::size_t kMinChunk = std::size_t{128} << 10;
constexpr std::size_t kChunksPerThread = 4;
constexpr std::size_t kZlibHeader = 2;
constexpr std::size_t kAdlerBytes = 4;
// A block start is taken once the blocks after it decode, or this much output has come out.
constexpr std::size_t kConfirmOutput = std::size_t{4} << 20;
constexpr std::size_t kAdlerSlice = std::size_t{1} << 20;
constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();

// Where a chunk's decoding starts, and the bit from which the chunk before looks for it.
struct BlockStart {
  DeflateStart start;
  std::uint64_t stop_bit = 0;
};

// The bits of `data` from bit `bit` on, least significant first, zeros past the end: at least 57
// of them.
std::uint64_t bits_at(std::span<const std::uint8_t> data, std::uint64_t bit) {
  const std::size_t at = static_cast<std::size_t>(bit / 8);
  std::uint64_t word = 0;
  if (at + 8 <= data.size()) {
    std::memcpy(&word, data.data() + at, 8);
  } else if (at < data.size()) {
    std::memcpy(&word, data.data() + at, data.size() - at);
  }
  return word >> (bit % 8);
}

// A dynamic Huffman block header could start at `bit`: block type 2, at most 286 length and 30
// distance codes, and code-length code lengths that fill the code space exactly.
bool may_be_dynamic_header(std::span<const std::uint8_t> data, std::uint64_t bit) {
  const std::uint64_t head = bits_at(data, bit);
  if (((head >> 1) & 3) != 2 || ((head >> 3) & 31) > 29 || ((head >> 8) & 31) > 29) return false;
  const unsigned codes = static_cast<unsigned>((head >> 13) & 15) + 4;
  const std::uint64_t lens = bits_at(data, bit + 17);
  unsigned space = 0;
  for (unsigned i = 0; i < codes; ++i) {
    const unsigned len = static_cast<unsigned>(lens >> (3 * i)) & 7;
    if (len != 0) space += 128u >> len;
  }
  return space == 128;
}

// Whether the `blocks` blocks from `start` decode (or end the stream, or fill kConfirmOutput).
bool decodes_from(std::span<const std::uint8_t> data, DeflateStart start, unsigned blocks) {
  DeflateBudget budget;
  budget.limit = 4 * kConfirmOutput;
  DeflateDecoder decoder(data, start, false, {kConfirmOutput, std::size_t{64} << 10, nullptr},
                         budget);
  for (unsigned i = 0; i < blocks; ++i) {
    const DeflateStop stop = decoder.run(decoder.bit_position() + 1);
    if (stop == DeflateStop::Final) return true;
    if (stop == DeflateStop::Error) return decoder.output_full();
  }
  return true;
}

// The first block start in bits [from, to) that the blocks after it confirm.
std::optional<BlockStart> find_block_start(std::span<const std::uint8_t> data, std::uint64_t from,
                                           std::uint64_t to) {
  for (std::uint64_t bit = from; bit < to; ++bit) {
    // A stored block whose LEN field is at byte q has its header at bit 8q - 10 at the earliest
    // (three header bits and up to seven of padding).
    if (bit % 8 == 6) {
      const std::size_t q = static_cast<std::size_t>((bit + 10) / 8);
      if (q + 4 <= data.size() && (data[q] ^ data[q + 2]) == 0xFF &&
          (data[q + 1] ^ data[q + 3]) == 0xFF &&
          decodes_from(data, {std::uint64_t{q} * 8, true}, 3)) {
        return BlockStart{{std::uint64_t{q} * 8, true}, bit};
      }
    }
    if (may_be_dynamic_header(data, bit) && decodes_from(data, {bit, false}, 2)) {
      return BlockStart{{bit, false}, bit};
    }
  }
  return std::nullopt;
}

// Whether the block boundary at `bit` is the block start `b`: the same bit for a Huffman block;
// for a stored block, a stored block header there, not final, whose LEN field is b's.
bool starts_at(std::span<const std::uint8_t> data, std::uint64_t bit, const BlockStart& b) {
  if (!b.start.stored_body) return bit == b.start.bit;
  return (bits_at(data, bit) & 7) == 0 && (bit + 3 + 7) / 8 == b.start.bit / 8;
}

// Writes elements [from, to) of a chunk's 16-bit part into out[offset + from, offset + to),
// window references taken from the bytes before `offset`. False for a reference to before the
// start of the stream.
bool fill_in(std::span<const std::uint16_t> wide, std::size_t from, std::size_t to,
             std::uint8_t* out, std::size_t offset) {
  std::uint8_t* dst = out + offset;
  for (std::size_t k = from; k < to; ++k) {
    const std::uint16_t v = wide[k];
    if (v < 256) {
      dst[k] = static_cast<std::uint8_t>(v);
      continue;
    }
    const std::size_t back = DEFLATE_WINDOW - (v - 256u);  // 1 to 32768 bytes before the chunk
    if (back > offset) return false;
    dst[k] = out[offset - back];
  }
  return true;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> data, WorkerPool& pool) {
  const std::size_t pieces = std::max<std::size_t>(1, data.size() / kAdlerSlice);
  const std::size_t piece = (data.size() + pieces - 1) / pieces;
  std::vector<std::uint32_t> sums(pieces);
  pool.run(pieces, [&](std::size_t i) {
    const std::size_t from = std::min(data.size(), i * piece);
    const std::size_t to = std::min(data.size(), from + piece);
    sums[i] = libdeflate_adler32(1, data.data() + from, to - from);
  });
  std::uint32_t sum = sums[0];
  for (std::size_t i = 1; i < pieces; ++i) {
    const std::size_t from = std::min(data.size(), i * piece);
    const std::size_t to = std::min(data.size(), from + piece);
    sum = static_cast<std::uint32_t>(
        adler32_combine64(sum, sums[i], static_cast<z_off64_t>(to - from)));
  }
  return sum;
}

bool inflate_unchecked(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> out,
                       std::size_t length, WorkerPool& pool, const InflateSettings& settings) {
  if (out.size() < length + DEFLATE_OUTPUT_SLACK || zlib.size() < kZlibHeader + kAdlerBytes) {
    return false;
  }
  const unsigned cmf = zlib[0], flg = zlib[1];
  if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) {
    return false;  // not deflate, a window over 32 KiB, a bad check, or a preset dictionary
  }

  // The chunks and their block starts; the first starts after the zlib header.
  const std::size_t threads = pool.concurrency();
  const std::size_t data = zlib.size() - kZlibHeader;
  const std::size_t chunk = settings.chunk_input != 0
                                ? settings.chunk_input
                                : std::max(kMinChunk, data / (threads * kChunksPerThread) + 1);
  std::size_t count = (data + chunk - 1) / chunk;
  if (threads < 2 || zlib.size() < settings.min_parallel_input) count = 1;
  std::vector<std::optional<BlockStart>> found(count);
  found[0] = BlockStart{{kZlibHeader * 8, false}, kZlibHeader * 8};
  pool.run(count - 1, [&](std::size_t i) {
    const std::uint64_t from = (kZlibHeader + (i + 1) * chunk) * 8;
    const std::uint64_t to =
        std::min<std::uint64_t>(zlib.size(), kZlibHeader + (i + 2) * chunk) * 8;
    found[i + 1] = find_block_start(zlib, from, to);
  });
  std::vector<BlockStart> starts;
  for (const auto& f : found) {
    if (f) starts.push_back(*f);
  }

  // Every chunk decoded at once, each to the first block boundary at or after the next start.
  const std::size_t n = starts.size();
  DeflateBudget budget;
  budget.limit = 3 * length + (std::size_t{64} << 20);
  std::vector<std::unique_ptr<DeflateDecoder>> decoders(n);
  std::vector<DeflateStop> stops(n, DeflateStop::Error);
  const double out_per_bit = static_cast<double>(length) / (static_cast<double>(data) * 8);
  pool.run(n, [&](std::size_t j) {
    const std::uint64_t stop = j + 1 < n ? starts[j + 1].stop_bit : kNoStop;
    const std::uint64_t span_bits =
        (j + 1 < n ? starts[j + 1].stop_bit : zlib.size() * 8) - starts[j].stop_bit;
    DeflateOutput output;
    output.max_elements = length;
    output.expected =
        static_cast<std::size_t>(out_per_bit * static_cast<double>(span_bits) * 1.25) +
        (std::size_t{64} << 10);
    if (j == 0) output.fixed = out.data();
    decoders[j] = std::make_unique<DeflateDecoder>(zlib, starts[j].start, j == 0, output, budget);
    stops[j] = decoders[j]->run(stop);
  });

  // The chain of chunks, from the first: a chunk joins when the one before reached its start;
  // otherwise the one before decodes on through its data.
  std::vector<std::size_t> chain{0};
  DeflateStop stop = stops[0];
  for (std::size_t next = 1; stop == DeflateStop::Boundary;) {
    if (next >= n) return false;
    DeflateDecoder& current = *decoders[chain.back()];
    if (starts_at(zlib, current.bit_position(), starts[next])) {
      chain.push_back(next);
      stop = stops[next];
      ++next;
      continue;
    }
    decoders[next].reset();
    ++next;
    stop = current.run(next < n ? starts[next].stop_bit : kNoStop);
  }
  if (stop != DeflateStop::Final) return false;

  std::vector<std::size_t> offsets;
  std::size_t total = 0;
  for (std::size_t j : chain) {
    offsets.push_back(total);
    total += decoders[j]->size();
  }
  if (total != length) return false;
  const std::size_t trailer =
      static_cast<std::size_t>((decoders[chain.back()]->bit_position() + 7) / 8);
  if (trailer + kAdlerBytes > zlib.size()) return false;

  // The first chunk wrote into `out`; the others' bytes are copied after their 16-bit part. The
  // window references are then filled in from the bytes before each chunk: first those in the
  // last 32 KiB of every chunk, in order, since the next chunk's window is there, then the rest
  // of every chunk at once.
  pool.run(chain.size() - 1, [&](std::size_t i) {
    const DeflateDecoder& d = *decoders[chain[i + 1]];
    std::memcpy(out.data() + offsets[i + 1] + d.wide().size(), d.bytes().data(), d.bytes().size());
  });
  std::vector<std::size_t> tail(chain.size(), 0);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const DeflateDecoder& d = *decoders[chain[i]];
    const std::size_t from = d.size() > DEFLATE_WINDOW ? d.size() - DEFLATE_WINDOW : 0;
    tail[i] = std::min(from, d.wide().size());
    if (!fill_in(d.wide(), tail[i], d.wide().size(), out.data(), offsets[i])) return false;
  }
  std::vector<char> filled(chain.size(), 1);
  pool.run(chain.size() - 1, [&](std::size_t i) {
    filled[i + 1] =
        fill_in(decoders[chain[i + 1]]->wide(), 0, tail[i + 1], out.data(), offsets[i + 1]);
  });
  if (std::find(filled.begin(), filled.end(), 0) != filled.end()) return false;

  const std::uint8_t* a = zlib.data() + trailer;
  const std::uint32_t expected = std::uint32_t{a[0]} << 24 | std::uint32_t{a[1]} << 16 |
                                 std::uint32_t{a[2]} << 8 | std::uint32_t{a[3]};
  return adler32_of(out.first(length), pool) == expected;
}

}  // namespace

bool inflate_zlib_exact(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> out,
                        std::size_t length, WorkerPool& pool, const InflateSettings& settings) {
  try {
    return inflate_unchecked(zlib, out, length, pool, settings);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace morvane
