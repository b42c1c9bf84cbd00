// Each filter is undone a pixel at a time in SSE2 registers (the pixel to the left is the one just
// made), Up a row at a time; an RGB row is undone in a scratch row and then widened to RGBA.

#include "codecs/png_unfilter.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvane {

namespace {

enum : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

template <unsigned Bpp>
inline __m128i load_pixel(const std::uint8_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, Bpp);
  return _mm_cvtsi32_si128(v);
}

template <unsigned Bpp>
inline void store_pixel(std::uint8_t* p, __m128i v) {
  const std::int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, Bpp);
}

template <unsigned Bpp>
void undo_sub(const std::uint8_t* f, std::uint8_t* out, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += Bpp) {
    a = _mm_add_epi8(a, load_pixel<Bpp>(f + i));
    store_pixel<Bpp>(out + i, a);
  }
}

void undo_up(const std::uint8_t* f, const std::uint8_t* prev, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(f[i] + prev[i]);
}

// The average rounded down: the rounded-up average less the low bit of a xor b.
template <unsigned Bpp>
void undo_average(const std::uint8_t* f, const std::uint8_t* prev, std::uint8_t* out,
                  std::size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i b = load_pixel<Bpp>(prev + i);
    const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(load_pixel<Bpp>(f + i), avg);
    store_pixel<Bpp>(out + i, a);
  }
}

// Paeth in 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|; a when pa is the
// smallest, else b when pb is, else c.
template <unsigned Bpp>
void undo_paeth(const std::uint8_t* f, const std::uint8_t* prev, std::uint8_t* out, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel<Bpp>(prev + i), zero);
    const __m128i db = _mm_sub_epi16(b, c);
    const __m128i da = _mm_sub_epi16(a, c);
    const __m128i dc = _mm_add_epi16(db, da);
    const __m128i pa = _mm_max_epi16(db, _mm_sub_epi16(zero, db));
    const __m128i pb = _mm_max_epi16(da, _mm_sub_epi16(zero, da));
    const __m128i pc = _mm_max_epi16(dc, _mm_sub_epi16(zero, dc));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    const __m128i use_b = _mm_cmpeq_epi16(pb, least);
    const __m128i use_a = _mm_cmpeq_epi16(pa, least);
    __m128i pred = _mm_or_si128(_mm_and_si128(use_b, b), _mm_andnot_si128(use_b, c));
    pred = _mm_or_si128(_mm_and_si128(use_a, a), _mm_andnot_si128(use_a, pred));
    const __m128i x = _mm_add_epi8(load_pixel<Bpp>(f + i), _mm_packus_epi16(pred, pred));
    store_pixel<Bpp>(out + i, x);
    a = _mm_unpacklo_epi8(x, zero);
    c = b;
  }
}

// Undoes one row of `n` bytes; `prev` is the row above, zeros for the first row.
template <unsigned Bpp>
void undo_row(std::uint8_t type, const std::uint8_t* f, const std::uint8_t* prev, std::uint8_t* out,
              std::size_t n) {
  switch (type) {
    case kNone:
      std::memcpy(out, f, n);
      break;
    case kSub:
      undo_sub<Bpp>(f, out, n);
      break;
    case kUp:
      undo_up(f, prev, out, n);
      break;
    case kAverage:
      undo_average<Bpp>(f, prev, out, n);
      break;
    default:
      undo_paeth<Bpp>(f, prev, out, n);
      break;
  }
}

void widen_rgb(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = rgb[i * 3];
    rgba[i * 4 + 1] = rgb[i * 3 + 1];
    rgba[i * 4 + 2] = rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
}

// Rows [first, end), the first of which does not read the row above (or is the image's first).
void undo_rows(std::span<const std::uint8_t> filtered, unsigned channels, Rgba8Image& image,
               std::uint32_t first, std::uint32_t end) {
  const std::size_t n = std::size_t{image.width} * channels;
  const std::uint8_t* row = filtered.data() + first * (n + 1);
  std::vector<std::uint8_t> zeros;
  if (first == 0) zeros.assign(n, 0);
  if (channels == 4) {
    for (std::uint32_t y = first; y < end; ++y, row += n + 1) {
      const std::uint8_t* prev = y == 0 ? zeros.data() : image.row(y - 1);
      undo_row<4>(row[0], row + 1, prev, image.row(y), n);
    }
    return;
  }
  std::vector<std::uint8_t> lines(2 * n);
  std::uint8_t* prev = first == 0 ? zeros.data() : lines.data();
  std::uint8_t* current = lines.data() + n;
  for (std::uint32_t y = first; y < end; ++y, row += n + 1) {
    undo_row<3>(row[0], row + 1, prev, current, n);
    widen_rgb(current, image.row(y), image.width);
    prev = current;
    current = current == lines.data() ? lines.data() + n : lines.data();
  }
}

}  // namespace

bool unfilter_to_rgba(std::span<const std::uint8_t> filtered, unsigned channels, Rgba8Image& image,
                      WorkerPool& pool) {
  const std::size_t stride = std::size_t{image.width} * channels + 1;
  if (filtered.size() < stride * image.height) return false;

  // Runs of rows that depend on no other run, gathered into about four tasks a thread.
  const std::uint32_t target = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(image.height / (pool.concurrency() * 4)));
  std::vector<std::uint32_t> starts{0};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t type = filtered[y * stride];
    if (type > kPaeth) return false;
    if (y > 0 && type <= kSub && y - starts.back() >= target) starts.push_back(y);
  }
  starts.push_back(image.height);
  pool.run(starts.size() - 1,
           [&](std::size_t i) { undo_rows(filtered, channels, image, starts[i], starts[i + 1]); });
  return true;
}

}  // namespace morvane
