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
constexpr std::size_t kConfirmOutput = std::size_t{64} << 10;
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

// Whether the lengths make a code zlib accepts: complete, or (`lone_ok`) a lone one-bit code,
// or (`empty_ok`) no code at all.
bool valid_code(const std::uint8_t* lens, unsigned n, bool lone_ok, bool empty_ok) {
  unsigned count[16] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
  int left = 1;
  unsigned max = 0;
  for (unsigned len = 1; len < 16; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;
    if (count[len] != 0) max = len;
  }
  if (max == 0) return empty_ok;
  return left == 0 || (lone_ok && max == 1);
}

// Whether a dynamic Huffman block header that zlib accepts starts at `bit`: besides the cheap
// tests, lengths that the code-length code decodes without a repeat out of place, an end-of-block
// code, and literal/length and distance codes zlib accepts. Few bit positions pass the cheap
// tests, fewer still the rest.
// For four 3-bit code lengths in 12 bits, their share of a 7-bit code space (128 >> length each).
struct CodeSpaceTable {
  std::uint16_t share[4096];
  constexpr CodeSpaceTable() : share() {
    for (unsigned v = 0; v < 4096; ++v) {
      unsigned sum = 0;
      for (unsigned i = 0; i < 4; ++i) {
        const unsigned len = (v >> (3 * i)) & 7;
        if (len != 0) sum += 128u >> len;
      }
      share[v] = static_cast<std::uint16_t>(sum);
    }
  }
};
constexpr CodeSpaceTable kCodeSpace;

// The cheap tests first: block type 2, at most 286 and 30 codes, and code-length code lengths that
// fill their code space exactly.
inline bool may_be_dynamic_header(std::span<const std::uint8_t> data, std::uint64_t bit) {
  const std::uint64_t head = bits_at(data, bit);
  if (((head >> 1) & 3) != 2 || ((head >> 3) & 31) > 29 || ((head >> 8) & 31) > 29) return false;
  const unsigned ncode = static_cast<unsigned>((head >> 13) & 15) + 4;
  std::uint64_t lens = bits_at(data, bit + 17);
  lens &= ncode == 19 ? ~std::uint64_t{0} >> 7 : (std::uint64_t{1} << (3 * ncode)) - 1;
  unsigned space = 0;
  for (unsigned g = 0; g < 5; ++g) space += kCodeSpace.share[(lens >> (12 * g)) & 0xFFF];
  return space == 128;
}

bool dynamic_header_at(std::span<const std::uint8_t> data, std::uint64_t bit) {
  if (!may_be_dynamic_header(data, bit)) return false;
  const std::uint64_t head = bits_at(data, bit);
  const unsigned nlen = static_cast<unsigned>((head >> 3) & 31) + 257;
  const unsigned ndist = static_cast<unsigned>((head >> 8) & 31) + 1;
  const unsigned ncode = static_cast<unsigned>((head >> 13) & 15) + 4;
  static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::uint8_t codelens[19] = {};
  const std::uint64_t lens = bits_at(data, bit + 17);
  for (unsigned i = 0; i < ncode; ++i) codelens[kOrder[i]] = (lens >> (3 * i)) & 7;

  // The code-length code, decoded the slow way: canonical codes compared a bit at a time.
  unsigned first[8] = {}, count[8] = {}, index[8] = {};
  std::uint8_t sorted[19];
  for (unsigned s = 0; s < 19; ++s) ++count[codelens[s]];
  count[0] = 0;
  for (unsigned len = 1, code = 0, at = 0; len < 8; ++len) {
    code = (code + count[len - 1]) << 1;
    first[len] = code;
    index[len] = at;
    at += count[len];
  }
  for (unsigned len = 1, at = 0; len < 8; ++len) {
    for (unsigned s = 0; s < 19; ++s) {
      if (codelens[s] == len) sorted[at++] = static_cast<std::uint8_t>(s);
    }
  }
  std::uint64_t at = bit + 17 + 3 * ncode;
  auto take = [&](unsigned n) {
    const auto v = static_cast<unsigned>(bits_at(data, at) & ((1u << n) - 1));
    at += n;
    return v;
  };
  std::uint8_t all[286 + 30];
  unsigned n = 0;
  while (n < nlen + ndist) {
    if (at > data.size() * 8) return false;
    unsigned code = 0, sym = 19;
    for (unsigned len = 1; len < 8; ++len) {
      code = (code << 1) | take(1);
      if (code - first[len] < count[len]) {
        sym = sorted[index[len] + code - first[len]];
        break;
      }
    }
    if (sym < 16) {
      all[n++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    if (sym > 18 || (sym == 16 && n == 0)) return false;
    const std::uint8_t value = sym == 16 ? all[n - 1] : 0;
    const unsigned repeat = sym == 16 ? 3 + take(2) : sym == 17 ? 3 + take(3) : 11 + take(7);
    if (n + repeat > nlen + ndist) return false;
    for (unsigned i = 0; i < repeat; ++i) all[n++] = value;
  }
  return all[256] != 0 && valid_code(all, nlen, true, false) &&
         valid_code(all + nlen, ndist, true, true);
}

// Whether the `blocks` blocks from `start` decode (or end the stream, or fill kConfirmOutput).
bool decodes_from(std::span<const std::uint8_t> data, DeflateStart start, unsigned blocks) {
  DeflateBudget budget;
  budget.limit = 4 * kConfirmOutput;
  DeflateDecoder decoder(data, start, false, {kConfirmOutput, kConfirmOutput}, budget);
  for (unsigned i = 0; i < blocks; ++i) {
    const DeflateStop stop = decoder.run(decoder.bit_position() + 1);
    if (stop == DeflateStop::Final) return true;
    if (stop == DeflateStop::Error) return decoder.output_full();
  }
  return true;
}

// A block start at byte `at` that the blocks after it confirm: a Huffman block header there, or
// a stored block's header there with its LEN field at the next byte.
std::optional<BlockStart> block_start_at_byte(std::span<const std::uint8_t> data, std::size_t at) {
  const std::uint64_t bit = std::uint64_t{at} * 8;
  if (dynamic_header_at(data, bit) && decodes_from(data, {bit, false}, 2)) {
    return BlockStart{{bit, false}, bit};
  }
  const std::size_t q = at + 1;
  if ((bits_at(data, bit) & 7) == 0 && q + 4 <= data.size() && (data[q] ^ data[q + 2]) == 0xFF &&
      (data[q + 1] ^ data[q + 3]) == 0xFF && decodes_from(data, {std::uint64_t{q} * 8, true}, 3)) {
    return BlockStart{{std::uint64_t{q} * 8, true}, bit};
  }
  return std::nullopt;
}

// The first block start in bits [from, to) that the blocks after it confirm; the likely starts
// in that range are tried first.
std::optional<BlockStart> find_block_start(std::span<const std::uint8_t> data, std::uint64_t from,
                                           std::uint64_t to, std::span<const std::size_t> likely) {
  for (std::size_t at : likely) {
    if (std::uint64_t{at} * 8 < from || std::uint64_t{at} * 8 >= to) continue;
    if (auto found = block_start_at_byte(data, at)) return found;
  }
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
    if (may_be_dynamic_header(data, bit) && dynamic_header_at(data, bit) &&
        decodes_from(data, {bit, false}, 2)) {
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

// The Adler-32 of the pieces one after the other, each cut into slices taken at once.
std::uint32_t adler32_of(std::span<const std::span<const std::uint8_t>> pieces, WorkerPool& pool) {
  struct Slice {
    const std::uint8_t* data;
    std::size_t size;
  };
  std::vector<Slice> slices;
  for (auto piece : pieces) {
    for (std::size_t at = 0; at < piece.size(); at += kAdlerSlice) {
      slices.push_back({piece.data() + at, std::min(kAdlerSlice, piece.size() - at)});
    }
  }
  std::vector<std::uint32_t> sums(slices.size());
  pool.run(slices.size(),
           [&](std::size_t i) { sums[i] = libdeflate_adler32(1, slices[i].data, slices[i].size); });
  std::uint32_t sum = 1;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    sum = static_cast<std::uint32_t>(
        adler32_combine64(sum, sums[i], static_cast<z_off64_t>(slices[i].size)));
  }
  return sum;
}

// The 32 KiB before the next chunk: the last bytes of `window` (the 32 KiB before this chunk, of
// which the last `available` are known) followed by the chunk's output, its window references
// taken from `window`. False for a reference to a byte that is not known.
bool next_window(const std::uint8_t* window, std::size_t available, const DeflateDecoder& chunk,
                 std::uint8_t* next) {
  const std::size_t size = chunk.size();
  const std::size_t keep = size >= DEFLATE_WINDOW ? 0 : DEFLATE_WINDOW - size;
  std::memcpy(next, window + DEFLATE_WINDOW - keep, keep);
  const std::size_t wide = chunk.wide().size();
  for (std::size_t k = size - (DEFLATE_WINDOW - keep); k < size; ++k) {
    std::uint8_t byte;
    if (k >= wide) {
      byte = chunk.bytes()[k - wide];
    } else if (const std::uint16_t v = chunk.wide()[k]; v < 256) {
      byte = static_cast<std::uint8_t>(v);
    } else {
      if (v - 256u < DEFLATE_WINDOW - available) return false;
      byte = window[v - 256u];
    }
    next[keep + k - (size - (DEFLATE_WINDOW - keep))] = byte;
  }
  return true;
}

}  // namespace

std::optional<InflatedData> inflate_zlib(std::span<const std::uint8_t> zlib, std::size_t length,
                                         WorkerPool& pool, const InflateSettings& settings,
                                         std::span<const std::size_t> likely_starts) {
  try {
    if (zlib.size() < kZlibHeader + kAdlerBytes) return std::nullopt;
    const unsigned cmf = zlib[0], flg = zlib[1];
    if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) {
      return std::nullopt;  // not deflate, a window over 32 KiB, a bad check, or a dictionary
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
      found[i + 1] = find_block_start(zlib, from, to, likely_starts);
    });
    std::vector<BlockStart> starts;
    for (const auto& f : found) {
      if (f) starts.push_back(*f);
    }

    // Every chunk decoded at once, each to the first block boundary at or after the next start.
    const std::size_t n = starts.size();
    auto budget = std::make_unique<DeflateBudget>();
    budget->limit = 3 * length + (std::size_t{64} << 20);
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
      decoders[j] =
          std::make_unique<DeflateDecoder>(zlib, starts[j].start, j == 0, output, *budget);
      stops[j] = decoders[j]->run(stop);
    });

    // The chain of chunks, from the first: a chunk joins when the one before reached its start;
    // otherwise the one before decodes on through its data.
    std::vector<std::size_t> chain{0};
    DeflateStop stop = stops[0];
    for (std::size_t next = 1; stop == DeflateStop::Boundary;) {
      if (next >= n) return std::nullopt;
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
    if (stop != DeflateStop::Final) return std::nullopt;

    std::size_t total = 0;
    for (std::size_t j : chain) total += decoders[j]->size();
    if (total != length) return std::nullopt;
    const std::size_t trailer =
        static_cast<std::size_t>((decoders[chain.back()]->bit_position() + 7) / 8);
    if (trailer + kAdlerBytes > zlib.size()) return std::nullopt;

    // The window before each chunk, in order; then every chunk's 16-bit part turned into bytes
    // where it lies, at once.
    const std::size_t m = chain.size();
    std::vector<std::uint8_t> windows(m * DEFLATE_WINDOW);
    std::vector<std::size_t> available(m, 0);
    for (std::size_t i = 0; i + 1 < m; ++i) {
      if (!next_window(windows.data() + i * DEFLATE_WINDOW, available[i], *decoders[chain[i]],
                       windows.data() + (i + 1) * DEFLATE_WINDOW)) {
        return std::nullopt;
      }
      available[i + 1] = std::min(DEFLATE_WINDOW, available[i] + decoders[chain[i]]->size());
    }
    std::vector<std::optional<std::span<const std::uint8_t>>> narrowed(m);
    pool.run(m, [&](std::size_t i) {
      narrowed[i] =
          decoders[chain[i]]->narrow_wide(windows.data() + i * DEFLATE_WINDOW, available[i]);
    });

    InflatedData result;
    for (std::size_t i = 0; i < m; ++i) {
      if (!narrowed[i]) return std::nullopt;
      if (!narrowed[i]->empty()) result.pieces_.push_back(*narrowed[i]);
      const auto bytes = decoders[chain[i]]->bytes();
      if (!bytes.empty()) result.pieces_.push_back(bytes);
      result.decoders_.push_back(std::move(decoders[chain[i]]));
    }
    decoders.clear();
    const std::uint8_t* a = zlib.data() + trailer;
    const std::uint32_t expected = std::uint32_t{a[0]} << 24 | std::uint32_t{a[1]} << 16 |
                                   std::uint32_t{a[2]} << 8 | std::uint32_t{a[3]};
    if (adler32_of(result.pieces_, pool) != expected) return std::nullopt;
    result.size_ = length;
    result.budget_ = std::move(budget);
    return result;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

InflatedData::InflatedData() = default;
InflatedData::InflatedData(InflatedData&&) noexcept = default;
InflatedData& InflatedData::operator=(InflatedData&&) noexcept = default;
InflatedData::~InflatedData() {
  decoders_.clear();  // before the budget they count themselves in
}

bool inflate_zlib_exact(std::span<const std::uint8_t> zlib, std::span<std::uint8_t> out,
                        std::size_t length, WorkerPool& pool, const InflateSettings& settings,
                        std::span<const std::size_t> likely_starts) {
  if (out.size() < length) return false;
  auto inflated = inflate_zlib(zlib, length, pool, settings, likely_starts);
  if (!inflated) return false;
  std::size_t at = 0;
  for (auto piece : inflated->pieces()) {
    std::memcpy(out.data() + at, piece.data(), piece.size());
    at += piece.size();
  }
  return true;
}

}  // namespace morvane
