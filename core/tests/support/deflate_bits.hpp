#pragma once
// DEFLATE data written bit by bit, for tests that need streams no encoder writes: codes that zlib
// refuses and more lenient decoders take.

#include <cstdint>
#include <vector>

namespace morvane::testing {

// Bits least significant first, Huffman codes most significant bit first, as DEFLATE packs them.
class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t code, unsigned len) {
    for (unsigned i = len; i > 0; --i) bit((code >> (i - 1)) & 1);
  }
  std::vector<std::uint8_t> finish() {
    while (fill_ != 0) bit(0);
    return bytes_;
  }

 private:
  void bit(unsigned b) {
    if (fill_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(b << fill_);
    fill_ = (fill_ + 1) % 8;
  }
  std::vector<std::uint8_t> bytes_;
  unsigned fill_ = 0;
};

// The canonical codes of a set of lengths.
inline std::vector<std::uint32_t> canonical(const std::vector<unsigned>& lens) {
  unsigned count[16] = {};
  for (unsigned l : lens) ++count[l];
  count[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lens.size());
  for (std::size_t s = 0; s < lens.size(); ++s) {
    if (lens[s] != 0) codes[s] = next[lens[s]]++;
  }
  return codes;
}

// The order in which a dynamic block header gives the code-length code's lengths.
inline constexpr unsigned kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

// A dynamic block's header for these literal/length and distance code lengths, sent one by one
// with a code-length code that gives every length 0 to 15 four bits.
inline void dynamic_header(BitWriter& w, bool final, const std::vector<unsigned>& lit,
                           const std::vector<unsigned>& dist) {
  w.bits(final ? 1 : 0, 1);
  w.bits(2, 2);
  w.bits(static_cast<std::uint32_t>(lit.size() - 257), 5);
  w.bits(static_cast<std::uint32_t>(dist.size() - 1), 5);
  w.bits(15, 4);  // all 19 code-length code lengths follow
  for (unsigned i = 0; i < 19; ++i) w.bits(kCodeLengthOrder[i] < 16 ? 4 : 0, 3);
  for (unsigned l : lit) w.code(l, 4);  // with all 16 lengths at four bits, code l is l
  for (unsigned l : dist) w.code(l, 4);
}

}  // namespace morvane::testing
