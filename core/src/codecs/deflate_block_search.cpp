// Block starts are few and far between in a DEFLATE stream, and nothing marks them: a candidate
// must pass cheap tests on a few bits, then the whole header test, then decode.

#include "codecs/deflate_block_search.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvane {

namespace {

// A block start is taken once the blocks after it decode, or this much output has come out.
constexpr std::size_t kConfirmOutput = std::size_t{64} << 10;
// The search tests bits in a copy of this many bytes at a time, with room after them for the
// longest dynamic block header (316 code lengths of at most 7 bits and the fields before them).
constexpr std::size_t kScanBytes = std::size_t{64} << 10;
constexpr std::size_t kHeaderRoom = 512;
// A search gives up after this many candidates that did not decode: true block starts almost
// always confirm at once, and data made to look like headers must not cost more than this.
constexpr unsigned kMaxConfirmations = 64;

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

enum class Fill { Exact, LoneOrNone };

// Whether the lengths make a code zlib accepts: one that fills its code space exactly, or with
// LoneOrNone also a lone one-bit code or no code at all.
bool valid_code(const std::uint8_t* lens, unsigned n, Fill fill) {
  unsigned count[16] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
  int left = 1;
  unsigned max = 0;
  for (unsigned len = 1; len < 16; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;
    if (count[len] != 0) max = len;
  }
  if (left == 0) return true;
  return fill == Fill::LoneOrNone && max <= 1;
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
  // No literal/length code at all cannot be: the end-of-block code is there.
  return all[256] != 0 && valid_code(all, nlen, Fill::LoneOrNone) &&
         valid_code(all + nlen, ndist, Fill::LoneOrNone);
}

// The decoding tried on candidates, up to kMaxConfirmations of them.
struct Confirmer {
  const DeflateInput& data;
  unsigned left = kMaxConfirmations;

  // Whether the `blocks` blocks from `start` decode (or end the stream, or fill kConfirmOutput).
  bool decodes_from(DeflateStart start, unsigned blocks) {
    if (left == 0) return false;
    --left;
    DeflateBudget budget;
    budget.limit = 4 * kConfirmOutput;
    DeflateDecoder decoder(data, start, false, {kConfirmOutput, kConfirmOutput / 4}, budget);
    for (unsigned i = 0; i < blocks; ++i) {
      const DeflateStop stop = decoder.run(decoder.bit_position() + 1);
      if (stop == DeflateStop::Final) return true;
      if (stop == DeflateStop::Error) return decoder.output_full();
    }
    return true;
  }
  bool exhausted() const { return left == 0; }
};

// A stored block's length and its complement agree at byte q of `bytes`.
bool stored_lengths_at(std::span<const std::uint8_t> bytes, std::size_t q) {
  return q + 4 <= bytes.size() && (bytes[q] ^ bytes[q + 2]) == 0xFF &&
         (bytes[q + 1] ^ bytes[q + 3]) == 0xFF;
}

// A copy of stream bytes [at, at + n) and room for a header after them.
struct Local {
  std::size_t at;
  std::vector<std::uint8_t> bytes;
  Local(const DeflateInput& data, std::size_t from, std::size_t n)
      : at(from), bytes(n + kHeaderRoom) {
    data.copy(from, bytes.size(), bytes.data());
  }
  std::uint64_t first_bit() const { return std::uint64_t{at} * 8; }
};

// A block start at byte `at` that the blocks after it confirm: a Huffman block header there, or
// a stored block's header there with its LEN field at the next byte.
std::optional<BlockStart> block_start_at_byte(Confirmer& confirm, std::size_t at) {
  const Local local(confirm.data, at, 8);
  const std::uint64_t bit = local.first_bit();
  if (dynamic_header_at(local.bytes, 0) && confirm.decodes_from({bit, false}, 2)) {
    return BlockStart{{bit, false}, bit};
  }
  if ((local.bytes[0] & 7) == 0 && stored_lengths_at(local.bytes, 1) &&
      confirm.decodes_from({bit + 8, true}, 3)) {
    return BlockStart{{bit + 8, true}, bit};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BlockStart> find_block_start(const DeflateInput& data, std::uint64_t from,
                                           std::uint64_t to, std::span<const std::size_t> likely) {
  Confirmer confirm{data};
  for (std::size_t at : likely) {
    if (std::uint64_t{at} * 8 < from || std::uint64_t{at} * 8 >= to) continue;
    if (auto found = block_start_at_byte(confirm, at)) return found;
  }
  // A stored block whose LEN field is at byte q has its header at bit 8q - 10 at the earliest
  // (three header bits and up to seven of padding): it is tried at that bit.
  for (std::uint64_t bit = from; bit < to && !confirm.exhausted();) {
    const Local local(data, static_cast<std::size_t>(bit / 8), kScanBytes);
    const std::uint64_t end = std::min(to, local.first_bit() + kScanBytes * 8);
    for (; bit < end && !confirm.exhausted(); ++bit) {
      const std::uint64_t here = bit - local.first_bit();
      if (bit % 8 == 6 && stored_lengths_at(local.bytes, static_cast<std::size_t>(here + 10) / 8) &&
          confirm.decodes_from({bit + 10, true}, 3)) {
        return BlockStart{{bit + 10, true}, bit};
      }
      if (may_be_dynamic_header(local.bytes, here) && dynamic_header_at(local.bytes, here) &&
          confirm.decodes_from({bit, false}, 2)) {
        return BlockStart{{bit, false}, bit};
      }
    }
  }
  return std::nullopt;
}

bool starts_at(const DeflateInput& data, std::uint64_t bit, const BlockStart& b) {
  if (!b.start.stored_body) return bit == b.start.bit;
  return (data.bits_at(bit) & 7) == 0 && (bit + 3 + 7) / 8 == b.start.bit / 8;
}

}  // namespace morvane
