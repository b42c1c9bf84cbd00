// Adaptive PNG row filtering. Every loop here reads only the unfiltered rows, so the compiler
// vectorises each of them; the four candidate rows of one image row stay in the first-level
// cache while they are summed and the winner is copied out.

#include "codecs/png_filter.hpp"

#include <cstring>

namespace morvane {

namespace {

constexpr std::size_t kBpp = 4;

// The cost of one filtered byte: its absolute value read as a signed byte.
inline std::uint32_t cost(std::uint8_t v) {
  return v < 128 ? v : 256u - v;
}

std::uint32_t sum_costs(const std::uint8_t* p, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += cost(p[i]);
  return s;
}

inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = b > c ? b - c : c - b;
  const int pb = a > c ? a - c : c - a;
  const int pc = (a + b - 2 * c) < 0 ? -(a + b - 2 * c) : (a + b - 2 * c);
  const std::uint8_t first = pb <= pc ? b : c;
  return (pa <= pb && pa <= pc) ? a : first;
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t row_bytes)
    : row_bytes_(row_bytes), scratch_(new std::uint8_t[row_bytes * 5]) {
  std::memset(scratch_.get() + row_bytes * 4, 0, row_bytes);
}

PngFilter PngRowFilter::filter_row(std::span<const std::uint8_t> row,
                                   std::span<const std::uint8_t> previous, std::uint8_t* out) {
  const std::size_t n = row_bytes_;
  const std::uint8_t* x = row.data();
  const std::uint8_t* b = previous.empty() ? scratch_.get() + n * 4 : previous.data();
  std::uint8_t* sub = scratch_.get();
  std::uint8_t* up = sub + n;
  std::uint8_t* avg = up + n;
  std::uint8_t* pae = avg + n;

  // The first pixel has no left neighbour (a = c = 0).
  const std::size_t head = n < kBpp ? n : kBpp;
  for (std::size_t i = 0; i < head; ++i) {
    sub[i] = x[i];
    avg[i] = static_cast<std::uint8_t>(x[i] - (b[i] >> 1));
    pae[i] = static_cast<std::uint8_t>(x[i] - b[i]);
  }
  for (std::size_t i = kBpp; i < n; ++i) {
    sub[i] = static_cast<std::uint8_t>(x[i] - x[i - kBpp]);
    avg[i] = static_cast<std::uint8_t>(x[i] - ((x[i - kBpp] + b[i]) >> 1));
    pae[i] = static_cast<std::uint8_t>(x[i] - paeth(x[i - kBpp], b[i], b[i - kBpp]));
  }
  for (std::size_t i = 0; i < n; ++i) up[i] = static_cast<std::uint8_t>(x[i] - b[i]);

  const std::uint8_t* candidates[5] = {x, sub, up, avg, pae};
  std::size_t best = 0;
  std::uint32_t best_cost = sum_costs(x, n);
  for (std::size_t f = 1; f < 5; ++f) {
    const std::uint32_t c = sum_costs(candidates[f], n);
    if (c < best_cost) {
      best = f;
      best_cost = c;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, candidates[best], n);
  return static_cast<PngFilter>(best);
}

}  // namespace morvane
