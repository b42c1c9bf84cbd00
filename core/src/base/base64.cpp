#include "base/base64.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace morvane {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit group as its two characters: three input bytes become two lookups.
struct PairTable {
  std::array<std::uint16_t, 4096> pairs{};
  constexpr PairTable() {
    for (unsigned v = 0; v < 4096; ++v) {
      const auto hi = static_cast<std::uint8_t>(kAlphabet[v >> 6]);
      const auto lo = static_cast<std::uint8_t>(kAlphabet[v & 63]);
      // Stored so that a little-endian 16-bit store writes `hi` first.
      pairs[v] = static_cast<std::uint16_t>(hi | (lo << 8));
    }
  }
};

constexpr PairTable kPairs;

void advise_huge_pages(char* begin, std::size_t length) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (length < kWorthIt) return;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + length) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void base64_encode_into(std::span<const std::uint8_t> bytes, char* out) {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size();
  // Three input bytes to four characters: two table lookups of a character pair each.
  auto group = [&] {
    const std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    const std::uint16_t a = kPairs.pairs[v >> 12];
    const std::uint16_t b = kPairs.pairs[v & 0xFFF];
    std::memcpy(out, &a, 2);
    std::memcpy(out + 2, &b, 2);
    in += 3;
    out += 4;
  };
  // Twelve input bytes at a time: four groups, eight table lookups, no branches.
  while (n >= 12) {
    for (int g = 0; g < 4; ++g) group();
    n -= 12;
  }
  while (n >= 3) {
    group();
    n -= 3;
  }
  if (n == 1) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (n == 2) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[((in[0] & 3) << 4) | (in[1] >> 4)];
    out[2] = kAlphabet[(in[1] & 15) << 2];
    out[3] = '=';
  }
}

void base64_reserve(std::string& text, std::size_t n) {
  const std::size_t wanted = text.size() + base64_length(n) + 16;
  if (wanted <= text.capacity()) return;
  // Geometric growth once the text is large, so that appending in many pieces stays linear.
  text.reserve(std::max(wanted, text.capacity() + text.capacity() / 2));
  advise_huge_pages(text.data(), text.capacity());
}

void base64_append(std::string& text, std::span<const std::uint8_t> bytes) {
  const std::size_t old = text.size();
  const std::size_t total = old + base64_length(bytes.size());
  if (total > text.capacity()) base64_reserve(text, bytes.size());
  // The fill of resize is the first touch of fresh memory, cheap once huge pages are advised.
  text.resize(total);
  base64_encode_into(bytes, text.data() + old);
}

}  // namespace morvane
