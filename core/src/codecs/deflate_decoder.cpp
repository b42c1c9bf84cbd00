// Table-driven DEFLATE decoding. Codes are looked up by the next bits of the stream, least
// significant first, in a root table (11 bits for literals and lengths, 8 for distances) whose
// entries for longer codes link to subtables; a 64-bit bit buffer is refilled a word at a time,
// so that one refill covers a whole length and distance pair.

#include "codecs/deflate_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "base/pixel_buffer.hpp"

namespace morvane {

namespace {

constexpr unsigned kLitRoot = 11;
constexpr unsigned kDistRoot = 8;
constexpr unsigned kCodeLenRoot = 7;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxLitSymbols = 286;
constexpr std::size_t kMaxDistSymbols = 30;

// A table entry: bits 0-3 the bits its code takes at this level, 4-6 its kind, 8-11 the extra
// bits that follow the code (for a link: the subtable's bits), 16-31 its value (a literal, a base
// length or distance, a code-length symbol, or a link's subtable start).
enum : std::uint32_t {
  kLiteral = 0u << 4,
  kMatch = 1u << 4,  // a length, or in the distance table a distance
  kEnd = 2u << 4,
  kLink = 3u << 4,
  kInvalid = 4u << 4,
};
constexpr std::uint32_t kKindMask = 7u << 4;

constexpr std::uint32_t make_entry(unsigned bits, std::uint32_t kind, unsigned extra,
                                   unsigned value) {
  return bits | kind | (extra << 8) | (value << 16);
}
inline unsigned entry_bits(std::uint32_t e) {
  return e & 15;
}
inline std::uint32_t entry_kind(std::uint32_t e) {
  return e & kKindMask;
}
inline unsigned entry_extra(std::uint32_t e) {
  return (e >> 8) & 15;
}
inline unsigned entry_value(std::uint32_t e) {
  return e >> 16;
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

std::uint32_t litlen_result(unsigned sym) {
  if (sym < 256) return make_entry(0, kLiteral, 0, sym);
  if (sym == 256) return make_entry(0, kEnd, 0, 0);
  if (sym < kMaxLitSymbols) {
    return make_entry(0, kMatch, kLengthExtra[sym - 257], kLengthBase[sym - 257]);
  }
  return make_entry(0, kInvalid, 0, 0);  // 286 and 287, codes of the fixed table only
}

std::uint32_t dist_result(unsigned sym) {
  if (sym < kMaxDistSymbols) return make_entry(0, kMatch, kDistExtra[sym], kDistBase[sym]);
  return make_entry(0, kInvalid, 0, 0);  // 30 and 31, codes of the fixed table only
}

std::uint32_t codelen_result(unsigned sym) {
  return make_entry(0, kLiteral, 0, sym);
}

// The low `len` bits of `code` in reverse order.
struct ReversedBytes {
  std::uint8_t of[256];
  constexpr ReversedBytes() : of() {
    for (unsigned v = 0; v < 256; ++v) {
      unsigned r = 0;
      for (unsigned i = 0; i < 8; ++i) r |= ((v >> i) & 1) << (7 - i);
      of[v] = static_cast<std::uint8_t>(r);
    }
  }
};
constexpr ReversedBytes kReversed;

inline unsigned reverse_bits(unsigned code, unsigned len) {
  const unsigned r16 = unsigned{kReversed.of[code & 0xFF]} << 8 | kReversed.of[(code >> 8) & 0xFF];
  return r16 >> (16 - len);
}

// Whether a code may leave part of the code space unused.
enum class Incomplete { Refuse, LoneOneBitCode };

// Builds the decode table of the canonical code with the `n` lengths at `lens`. False where zlib
// refuses the code. An unused part of the code space decodes as invalid.
bool build_table(const std::uint8_t* lens, unsigned n, unsigned root,
                 std::uint32_t (*result)(unsigned), Incomplete incomplete,
                 std::vector<std::uint32_t>& table) {
  unsigned count[16] = {};
  for (unsigned s = 0; s < n; ++s) ++count[lens[s]];
  unsigned max = 15;
  while (max > 0 && count[max] == 0) --max;
  const std::uint32_t invalid = make_entry(1, kInvalid, 0, 0);
  if (max == 0) {
    // No codes at all: allowed for distances (a block without matches). A code-length code
    // without codes makes zlib read every length as 0 and then miss the end-of-block code.
    if (incomplete == Incomplete::Refuse) return false;
    table.assign(std::size_t{1} << root, invalid);
    return true;
  }
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0 && (incomplete == Incomplete::Refuse || max != 1)) return false;

  // The used symbols in canonical order (by length, then by value), each with its code.
  unsigned offset[17] = {};
  for (unsigned len = 1; len <= 15; ++len) offset[len + 1] = offset[len] + count[len];
  std::uint16_t sorted[288];
  for (unsigned s = 0; s < n; ++s) {
    if (lens[s] != 0) sorted[offset[lens[s]]++] = static_cast<std::uint16_t>(s);
  }
  const unsigned used = offset[15];  // offset[len] now ends length len's symbols
  unsigned first_code[16] = {};
  count[0] = 0;
  for (unsigned len = 1, code = 0; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    first_code[len] = code;
  }

  const unsigned root_size = 1u << root;
  const unsigned short_end =
      offset[std::min(root, 15u)];  // symbols with codes of root bits or less
  // Each root index that longer codes share gets a subtable as deep as the longest of them.
  std::array<std::uint8_t, 1u << kLitRoot> sub_bits{};
  std::array<std::uint32_t, 1u << kLitRoot> sub_start{};
  std::size_t size = root_size;
  if (short_end < used) {
    unsigned code = first_code[root + 1];
    unsigned len = root + 1;
    for (unsigned i = short_end; i < used; ++i, ++code) {
      while (i == offset[len]) code = first_code[++len];
      const unsigned index = reverse_bits(code >> (len - root), root);
      sub_bits[index] = static_cast<std::uint8_t>(std::max<unsigned>(sub_bits[index], len - root));
    }
    for (unsigned i = 0; i < root_size; ++i) {
      if (sub_bits[i] == 0) continue;
      sub_start[i] = static_cast<std::uint32_t>(size);
      size += std::size_t{1} << sub_bits[i];
    }
  }
  table.assign(size, invalid);

  unsigned len = 1, code = first_code[1];
  for (unsigned i = 0; i < used; ++i, ++code) {
    while (i == offset[len]) code = first_code[++len];
    const unsigned rev = reverse_bits(code, len);
    const std::uint32_t r = result(sorted[i]);
    if (len <= root) {
      for (unsigned k = rev; k < root_size; k += 1u << len) table[k] = r | len;
    } else {
      const unsigned index = rev & (root_size - 1);
      table[index] = make_entry(root, kLink, sub_bits[index], sub_start[index]);
      const unsigned sub_size = 1u << sub_bits[index];
      for (unsigned k = rev >> root; k < sub_size; k += 1u << (len - root)) {
        table[sub_start[index] + k] = r | (len - root);
      }
    }
  }
  return true;
}

struct FixedTables {
  std::vector<std::uint32_t> lit, dist;
  FixedTables() {
    std::uint8_t lens[288];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    build_table(lens, 288, kLitRoot, litlen_result, Incomplete::Refuse, lit);
    std::fill(lens, lens + 32, 5);
    build_table(lens, 32, kDistRoot, dist_result, Incomplete::Refuse, dist);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables tables;
  return tables;
}

// Copies a match of `length` elements from `distance` back; may write up to 16 bytes past its
// end.
template <class T>
inline void copy_match(T* out, unsigned distance, unsigned length) {
  const T* src = out - distance;
  T* const end = out + length;
  const std::size_t gap = std::size_t{distance} * sizeof(T);
  if (gap >= 16) {
    do {
      std::memcpy(out, src, 16);
      out += 16 / sizeof(T);
      src += 16 / sizeof(T);
    } while (out < end);
  } else if (gap >= 8) {
    do {
      std::memcpy(out, src, 8);
      out += 8 / sizeof(T);
      src += 8 / sizeof(T);
    } while (out < end);
  } else if (distance == 1 && sizeof(T) == 1) {
    std::memset(out, static_cast<int>(*src), length);
  } else {
    // A short repeating pattern: its first eight bytes one element at a time, then eight bytes
    // at a time from the farthest whole number of periods back that fits in eight bytes.
    constexpr unsigned kPerWord = 8 / sizeof(T);
    for (unsigned i = 0; i < kPerWord; ++i) out[i] = src[i];
    const unsigned step = kPerWord - kPerWord % distance;
    for (T* p = out + step; p < end; p += step) {
      std::uint64_t word;
      std::memcpy(&word, p - step, 8);
      std::memcpy(p, &word, 8);
    }
  }
}

}  // namespace

struct DeflateDecoder::Tables {
  std::vector<std::uint32_t> lit, dist, codelen;
  const std::uint32_t* lit_table = nullptr;
  const std::uint32_t* dist_table = nullptr;
};

void DeflateDecoder::BitReader::seek(std::size_t at) {
  buf = 0;
  left = 0;
  overread = 0;
  if (input->piece_count() == 0) {
    piece_begin = in = end = nullptr;
    piece_start = 0;
    overread = static_cast<unsigned>(std::min<std::size_t>(at, 64));
    return;
  }
  piece = at < input->size() ? input->piece_of(at) : input->piece_count() - 1;
  const auto p = input->piece(piece);
  piece_begin = p.data();
  piece_start = input->piece_start(piece);
  end = p.data() + p.size();
  in = piece_begin + std::min(at - piece_start, p.size());
  if (at > input->size())
    overread = static_cast<unsigned>(std::min<std::size_t>(at - input->size(), 64));
}

bool DeflateDecoder::BitReader::refill_bytes() {
  while (left <= 56) {
    if (in == end && piece + 1 < input->piece_count()) {
      const auto p = input->piece(++piece);
      piece_begin = in = p.data();
      end = p.data() + p.size();
      piece_start = input->piece_start(piece);
    }
    if (in < end) {
      buf |= std::uint64_t{*in++} << left;
    } else if (++overread > 16) {
      return false;
    }
    left += 8;
  }
  return true;
}

DeflateDecoder::DeflateDecoder(const DeflateInput& input, DeflateStart start, bool knows_window,
                               const DeflateOutput& output, DeflateBudget& budget)
    : wide_mode_(!knows_window),
      stored_pending_(start.stored_body),
      output_(output),
      budget_(budget),
      tables_(std::make_unique<Tables>()) {
  reader_.input = &input;
  const std::uint64_t byte = start.bit / 8;
  if (byte >= input.size()) {
    reader_.seek(input.size());
    failed_ = true;
    return;
  }
  reader_.seek(static_cast<std::size_t>(byte));
  if (!start.stored_body && start.bit % 8 != 0) {
    reader_.refill();
    reader_.drop(static_cast<unsigned>(start.bit % 8));
  }
}

DeflateDecoder::~DeflateDecoder() {
  if (wide_.data) release_pixels(wide_.data, wide_.capacity * sizeof(std::uint16_t));
  if (bytes_.data) release_pixels(bytes_.data, bytes_.capacity);
  budget_.used.fetch_sub(charged_);
}

DeflateStop DeflateDecoder::run(std::uint64_t stop_bit) {
  try {
    return run_blocks(stop_bit);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return DeflateStop::Error;
  }
}

DeflateStop DeflateDecoder::run_blocks(std::uint64_t stop_bit) {
  const std::uint64_t input_bits = std::uint64_t{reader_.input->size()} * 8;
  for (;;) {
    if (failed_) return DeflateStop::Error;
    if (final_seen_) return DeflateStop::Final;
    if (!stored_pending_ && bit_position() >= stop_bit) return DeflateStop::Boundary;
    const bool ok = decode_block();
    if (size() > output_.max_elements) output_full_ = true;
    if (!ok || output_full_ || bit_position() > input_bits) {
      failed_ = true;
      return DeflateStop::Error;
    }
    if (wide_mode_ && wide_.used - marker_end_ >= DEFLATE_WINDOW && !leave_wide_mode()) {
      failed_ = true;
      return DeflateStop::Error;
    }
  }
}

bool DeflateDecoder::decode_block() {
  if (stored_pending_) {
    stored_pending_ = false;
    return stored_block();
  }
  BitReader& br = reader_;
  if (br.left < 3 && !br.refill()) return false;
  const bool final = br.take(1) != 0;
  const unsigned type = br.take(2);
  bool ok = false;
  if (type == 0) {
    ok = stored_block();
  } else if (type == 1) {
    tables_->lit_table = fixed_tables().lit.data();
    tables_->dist_table = fixed_tables().dist.data();
    ok = huffman_block();
  } else if (type == 2) {
    ok = read_dynamic_tables() && huffman_block();
  }
  final_seen_ = final;
  return ok;
}

bool DeflateDecoder::stored_block() {
  // The rest of the current byte is padding; LEN and NLEN follow, then LEN bytes.
  const DeflateInput& input = *reader_.input;
  const std::uint64_t at = (bit_position() + 7) / 8;
  if (at + 4 > input.size()) return false;
  std::uint8_t head[4];
  input.copy(static_cast<std::size_t>(at), 4, head);
  const unsigned len = head[0] | unsigned{head[1]} << 8;
  const unsigned nlen = head[2] | unsigned{head[3]} << 8;
  if ((len ^ nlen) != 0xFFFF || at + 4 + len > input.size()) return false;
  const auto from = static_cast<std::size_t>(at + 4);
  if (len == 0) {
    // Nothing to copy.
  } else if (wide_mode_) {
    if (!room_for_wide(len)) return false;
    std::uint8_t piece[4096];
    for (unsigned done = 0; done < len;) {
      const unsigned take = std::min<unsigned>(len - done, sizeof piece);
      input.copy(from + done, take, piece);
      std::copy(piece, piece + take, wide_.data + wide_.used + done);
      done += take;
    }
    wide_.used += len;
  } else {
    if (!room_for_bytes(len)) return false;
    input.copy(from, len, bytes_.data + bytes_.used);
    bytes_.used += len;
  }
  reader_.seek(from + len);
  return true;
}

bool DeflateDecoder::read_dynamic_tables() {
  BitReader& br = reader_;
  if (br.left < 14 && !br.refill()) return false;
  const unsigned nlen = br.take(5) + 257;
  const unsigned ndist = br.take(5) + 1;
  const unsigned ncode = br.take(4) + 4;
  if (nlen > kMaxLitSymbols || ndist > kMaxDistSymbols) return false;

  std::uint8_t codelens[19] = {};
  for (unsigned i = 0; i < ncode; ++i) {
    if (br.left < 3 && !br.refill()) return false;
    codelens[kCodeLenOrder[i]] = static_cast<std::uint8_t>(br.take(3));
  }
  Tables& t = *tables_;
  if (!build_table(codelens, 19, kCodeLenRoot, codelen_result, Incomplete::Refuse, t.codelen)) {
    return false;
  }

  std::uint8_t lens[kMaxLitSymbols + kMaxDistSymbols];
  const unsigned total = nlen + ndist;
  unsigned n = 0;
  while (n < total) {
    if (br.left < 14 && !br.refill()) return false;
    const std::uint32_t e = t.codelen[br.peek(kCodeLenRoot)];
    br.drop(entry_bits(e));
    const unsigned sym = entry_value(e);
    if (sym < 16) {
      lens[n++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    unsigned repeat = 0;
    std::uint8_t value = 0;
    if (sym == 16) {
      if (n == 0) return false;
      value = lens[n - 1];
      repeat = 3 + br.take(2);
    } else if (sym == 17) {
      repeat = 3 + br.take(3);
    } else {
      repeat = 11 + br.take(7);
    }
    if (n + repeat > total) return false;
    std::fill(lens + n, lens + n + repeat, value);
    n += repeat;
  }
  if (lens[256] == 0) return false;
  if (!build_table(lens, nlen, kLitRoot, litlen_result, Incomplete::LoneOneBitCode, t.lit) ||
      !build_table(lens + nlen, ndist, kDistRoot, dist_result, Incomplete::LoneOneBitCode,
                   t.dist)) {
    return false;
  }
  t.lit_table = t.lit.data();
  t.dist_table = t.dist.data();
  return true;
}

bool DeflateDecoder::huffman_block() {
  if (wide_mode_) {
    const BlockEnd end = huffman(wide_);
    if (end != BlockEnd::WindowClear) return end == BlockEnd::End;
    if (!leave_wide_mode()) return false;
  }
  return huffman(bytes_) == BlockEnd::End;
}

// One Huffman block, or in wide mode the part of it until the last 32 KiB written hold no window
// references (WindowClear), after which it goes on in bytes. The reader and the output live in
// locals, so that stores of output cannot
// make the compiler reload them. In wide mode (16-bit elements) a match reaching back before the
// start writes window references for the part before it, and a match copied from where such
// references may be moves the end of that region to its own end.
template <class T>
DeflateDecoder::BlockEnd DeflateDecoder::huffman(Storage<T>& storage) {
  constexpr bool kWide = std::is_same_v<T, std::uint16_t>;
  if (!(kWide ? room_for_wide(DEFLATE_OUTPUT_SLACK) : room_for_bytes(DEFLATE_OUTPUT_SLACK))) {
    return BlockEnd::Error;
  }
  const std::uint32_t* const lit = tables_->lit_table;
  const std::uint32_t* const dist = tables_->dist_table;
  BitReader br = reader_;
  T* base = storage.data;
  T* out = base + storage.used;
  T* limit = base + (storage.capacity - DEFLATE_OUTPUT_SLACK);
  std::size_t marker_end = marker_end_;
  BlockEnd end = BlockEnd::Error;
  // The entry of the next literal/length code (at most 15 bits, which the caller has).
  const auto next_code = [&]() {
    std::uint32_t e = lit[br.peek(kLitRoot)];
    if (entry_kind(e) == kLink) {
      br.drop(kLitRoot);
      e = lit[entry_value(e) + br.peek(entry_extra(e))];
    }
    br.drop(entry_bits(e));
    return e;
  };
  for (;;) {
    if (kWide && static_cast<std::size_t>(out - base) - marker_end >= DEFLATE_WINDOW) {
      end = BlockEnd::WindowClear;
      break;
    }
    if (out > limit) {
      storage.used = static_cast<std::size_t>(out - base);
      if (!(kWide ? room_for_wide(DEFLATE_OUTPUT_SLACK) : room_for_bytes(DEFLATE_OUTPUT_SLACK))) {
        break;
      }
      base = storage.data;
      out = base + storage.used;
      limit = base + (storage.capacity - DEFLATE_OUTPUT_SLACK);
    }
    // A refill leaves at least 57 bits: enough for three codes of at most 15 bits, so up to three
    // literals in a row go without another.
    if (br.left < 45 && !br.refill()) break;
    std::uint32_t e = next_code();
    if (entry_kind(e) == kLiteral) {
      *out++ = static_cast<T>(entry_value(e));
      e = next_code();
      if (entry_kind(e) == kLiteral) {
        *out++ = static_cast<T>(entry_value(e));
        e = next_code();
        if (entry_kind(e) == kLiteral) {
          *out++ = static_cast<T>(entry_value(e));
          continue;
        }
      }
    }
    const std::uint32_t kind = entry_kind(e);
    if (kind != kMatch) {
      if (kind == kEnd) end = BlockEnd::End;
      break;
    }
    if (br.left < 33 && !br.refill()) break;
    const unsigned length = entry_value(e) + br.take(entry_extra(e));
    e = dist[br.peek(kDistRoot)];
    if (entry_kind(e) == kLink) {
      br.drop(kDistRoot);
      e = dist[entry_value(e) + br.peek(entry_extra(e))];
    }
    if (entry_kind(e) != kMatch) break;
    br.drop(entry_bits(e));
    const unsigned distance = entry_value(e) + br.take(entry_extra(e));
    const std::size_t at = static_cast<std::size_t>(out - base);
    if (distance <= at) {
      copy_match(out, distance, length);
      if (kWide && at - distance < marker_end) {
        // Copied from where references may be: the end of the last one copied, if any.
        for (unsigned i = length; i > 0; --i) {
          if (out[i - 1] >= 256) {
            marker_end = at + i;
            break;
          }
        }
      }
    } else if constexpr (kWide) {
      for (unsigned i = 0; i < length; ++i) {
        out[i] = at + i < distance ? static_cast<T>(256 + DEFLATE_WINDOW - (distance - at - i))
                                   : out[i - static_cast<std::ptrdiff_t>(distance)];
      }
      marker_end = at + length;
    } else {
      break;  // before the start of the stream
    }
    out += length;
  }
  storage.used = static_cast<std::size_t>(out - base);
  reader_ = br;
  marker_end_ = marker_end;
  return end;
}

template <class T>
bool DeflateDecoder::room(Storage<T>& s, std::size_t more, std::size_t most, std::size_t expected) {
  if (s.used + more <= s.capacity) return true;
  const std::size_t want = std::max({s.capacity * 2, s.used + more, expected});
  const std::size_t cap = std::min(want, most);
  if (cap < s.used + more) return false;
  const std::size_t bytes = (cap - s.capacity) * sizeof(T);
  charged_ += bytes;
  if (budget_.used.fetch_add(bytes) + bytes > budget_.limit) return false;
  T* grown = static_cast<T*>(allocate_pixels(cap * sizeof(T)));
  if (s.used != 0) std::memcpy(grown, s.data, s.used * sizeof(T));
  if (s.data) release_pixels(s.data, s.capacity * sizeof(T));
  s.data = grown;
  s.capacity = cap;
  return true;
}

bool DeflateDecoder::room_for_wide(std::size_t more) {
  if (size() > output_.max_elements) {
    output_full_ = true;
    return false;
  }
  return room(wide_, more, output_.max_elements + more, output_.expected + more);
}

bool DeflateDecoder::room_for_bytes(std::size_t more) {
  if (size() > output_.max_elements) {
    output_full_ = true;
    return false;
  }
  // Room for what may still come at most, and at first for what is expected to.
  const std::size_t ahead = output_.max_elements - size();
  const std::size_t expected =
      output_.expected > size() ? output_.expected - size() : std::size_t{4} << 10;
  return room(bytes_, more, bytes_.used + ahead + more,
              bytes_.used + std::min(ahead, expected) + more);
}

bool DeflateDecoder::leave_wide_mode() {
  // The last 32 KiB hold plain bytes: they become the byte output's window.
  wide_mode_ = false;
  if (!room_for_bytes(DEFLATE_WINDOW + DEFLATE_OUTPUT_SLACK)) return false;
  const std::uint16_t* last = wide_.data + wide_.used - DEFLATE_WINDOW;
  for (std::size_t i = 0; i < DEFLATE_WINDOW; ++i) {
    bytes_.data[i] = static_cast<std::uint8_t>(last[i]);
  }
  bytes_.used = DEFLATE_WINDOW;
  window_prefix_ = DEFLATE_WINDOW;
  return true;
}

std::optional<std::span<const std::uint8_t>> DeflateDecoder::narrow_wide(const std::uint8_t* window,
                                                                         std::size_t available) {
  // Element k is read from bytes 2k and 2k + 1 before byte k is written.
  auto* out = reinterpret_cast<std::uint8_t*>(wide_.data);
  for (std::size_t k = 0; k < wide_.used; ++k) {
    const std::uint16_t v = wide_.data[k];
    if (v < 256) {
      out[k] = static_cast<std::uint8_t>(v);
      continue;
    }
    const std::size_t i = v - 256u;  // byte i of the window
    if (i < DEFLATE_WINDOW - available) return std::nullopt;
    out[k] = window[i];
  }
  return std::span<const std::uint8_t>(out, wide_.used);
}

}  // namespace morvane
