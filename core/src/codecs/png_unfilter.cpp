// Each filter is undone a pixel at a time in SSE2 registers, the pixel to the left being the one
// just made; an RGB pixel is read as three bytes and written as four, with alpha 255. The row
// above is always read from the RGBA output.

#include "codecs/png_unfilter.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace morvane {

namespace {

// The row filter types.
constexpr std::uint8_t kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4;

// A band's rows are undone in column blocks of this many pixels.
constexpr std::uint32_t kBlockPixels = 256;
// Bands hold at least this many rows.
constexpr std::uint32_t kMinBandRows = 16;

// Three bytes put together in a register (a three-byte copy into memory and a four-byte load
// back would stall on store forwarding).
inline __m128i load3(const std::uint8_t* p) {
  const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return _mm_cvtsi32_si128(static_cast<std::int32_t>(v));
}

inline __m128i load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

template <unsigned kIn>
inline __m128i load_in(const std::uint8_t* p) {
  return kIn == 4 ? load4(p) : load3(p);
}

// Reads a pixel of the output; for RGB without its alpha, which is not a sample.
template <unsigned kIn>
inline __m128i load_out(const std::uint8_t* p) {
  const __m128i v = load4(p);
  return kIn == 4 ? v : _mm_and_si128(v, _mm_cvtsi32_si128(0x00FFFFFF));
}

template <unsigned kIn>
inline void store_out(std::uint8_t* p, __m128i v) {
  std::int32_t w = _mm_cvtsi128_si32(v);
  if (kIn == 3) w |= static_cast<std::int32_t>(0xFF000000u);
  std::memcpy(p, &w, 4);
}

// Pixels [p0, p1) of one row: `f` the filtered row (kIn bytes a pixel), `prev` the RGBA row above
// (zeros above the first row), `out` the RGBA row.
template <unsigned kIn>
void undo_span(std::uint8_t type, const std::uint8_t* f, const std::uint8_t* prev,
               std::uint8_t* out, std::uint32_t p0, std::uint32_t p1) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = p0 > 0 ? load_out<kIn>(out + (p0 - 1) * 4) : zero;
  switch (type) {
    case kNone:
      if (kIn == 4) {
        std::memcpy(out + p0 * 4, f + p0 * 4, std::size_t{p1 - p0} * 4);
      } else {
        for (std::uint32_t p = p0; p < p1; ++p)
          store_out<kIn>(out + p * 4, load_in<kIn>(f + p * kIn));
      }
      break;
    case kSub:
      for (std::uint32_t p = p0; p < p1; ++p) {
        a = _mm_add_epi8(a, load_in<kIn>(f + p * kIn));
        store_out<kIn>(out + p * 4, a);
      }
      break;
    case kUp:
      if (kIn == 4) {
        for (std::size_t i = p0 * 4; i < std::size_t{p1} * 4; ++i) {
          out[i] = static_cast<std::uint8_t>(f[i] + prev[i]);
        }
      } else {
        for (std::uint32_t p = p0; p < p1; ++p) {
          store_out<kIn>(out + p * 4,
                         _mm_add_epi8(load_in<kIn>(f + p * kIn), load_out<kIn>(prev + p * 4)));
        }
      }
      break;
    case kAverage: {
      // The average rounded down: the rounded-up average less the low bit of a xor b.
      const __m128i one = _mm_set1_epi8(1);
      for (std::uint32_t p = p0; p < p1; ++p) {
        const __m128i b = load_out<kIn>(prev + p * 4);
        const __m128i avg =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load_in<kIn>(f + p * kIn), avg);
        store_out<kIn>(out + p * 4, a);
      }
      break;
    }
    default: {
      // Paeth in 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|; a when pa is the
      // smallest, else b when pb is, else c.
      __m128i wa = _mm_unpacklo_epi8(a, zero);
      __m128i c = p0 > 0 ? _mm_unpacklo_epi8(load_out<kIn>(prev + (p0 - 1) * 4), zero) : zero;
      for (std::uint32_t p = p0; p < p1; ++p) {
        const __m128i b = _mm_unpacklo_epi8(load_out<kIn>(prev + p * 4), zero);
        const __m128i db = _mm_sub_epi16(b, c);
        const __m128i da = _mm_sub_epi16(wa, c);
        const __m128i dc = _mm_add_epi16(db, da);
        const __m128i pa = _mm_max_epi16(db, _mm_sub_epi16(zero, db));
        const __m128i pb = _mm_max_epi16(da, _mm_sub_epi16(zero, da));
        const __m128i pc = _mm_max_epi16(dc, _mm_sub_epi16(zero, dc));
        const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
        const __m128i use_b = _mm_cmpeq_epi16(pb, least);
        const __m128i use_a = _mm_cmpeq_epi16(pa, least);
        __m128i pred = _mm_or_si128(_mm_and_si128(use_b, b), _mm_andnot_si128(use_b, c));
        pred = _mm_or_si128(_mm_and_si128(use_a, wa), _mm_andnot_si128(use_a, pred));
        const __m128i x = _mm_add_epi8(load_in<kIn>(f + p * kIn), _mm_packus_epi16(pred, pred));
        store_out<kIn>(out + p * 4, x);
        wa = _mm_unpacklo_epi8(x, zero);
        c = b;
      }
      break;
    }
  }
}

// Rows [first_row, end_row) of those given, counted from the first given.
struct Band {
  std::uint32_t first_row = 0, end_row = 0;
  bool follows = false;   // its first row reads the row above: wait for the band above
  bool followed = false;  // the band below follows this one: publish each block
};

template <unsigned kIn>
void undo_band(std::span<const std::uint8_t* const> rows, std::uint32_t first_row,
               Rgba8Image& image, const Band& band, const std::uint8_t* zeros,
               const std::atomic<std::uint32_t>* above, std::atomic<std::uint32_t>& done) {
  // Unless the band below follows, whole rows one after the other.
  const std::uint32_t block_pixels = band.followed ? kBlockPixels : image.width;
  const std::uint32_t blocks = (image.width + block_pixels - 1) / block_pixels;
  for (std::uint32_t block = 0; block < blocks; ++block) {
    if (band.follows) {
      // The band above publishes each block of its last row; wait until it has this one.
      const std::uint32_t needed = std::min(image.width, (block + 1) * block_pixels);
      for (std::uint32_t seen = above->load(std::memory_order_acquire); seen < needed;
           seen = above->load(std::memory_order_acquire)) {
        above->wait(seen, std::memory_order_acquire);
      }
    }
    const std::uint32_t p0 = block * block_pixels;
    const std::uint32_t p1 = std::min(image.width, p0 + block_pixels);
    for (std::uint32_t i = band.first_row; i < band.end_row; ++i) {
      const std::uint8_t* row = rows[i];
      const std::uint32_t y = first_row + i;
      const std::uint8_t* prev = y == 0 ? zeros : image.row(y - 1);
      undo_span<kIn>(row[0], row + 1, prev, image.row(y), p0, p1);
    }
    if (band.followed) {
      done.store(p1, std::memory_order_release);  // pixels done in the band's last row
      done.notify_all();
    }
  }
}

}  // namespace

bool unfilter_to_rgba(std::span<const std::uint8_t* const> rows, std::uint32_t first_row,
                      unsigned channels, Rgba8Image& image, WorkerPool& pool) {
  if (first_row > image.height || rows.size() > image.height - first_row) return false;
  const auto height = static_cast<std::uint32_t>(rows.size());
  if (height == 0) return true;
  for (const std::uint8_t* row : rows) {
    if (row[0] > kPaeth) return false;
  }

  // Bands of equal height. A task waits only for the band before it, which was handed out before
  // it and so is already running: the pool never leaves a waited-for band unstarted. The first
  // band reads the row above the given ones, if any, from the image, where it is finished.
  const std::uint32_t count = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(height / kMinBandRows, 1, pool.concurrency()));
  std::vector<Band> bands(count);
  for (std::uint32_t b = 0; b < count; ++b) {
    bands[b].first_row = static_cast<std::uint32_t>(std::uint64_t{height} * b / count);
    bands[b].end_row = static_cast<std::uint32_t>(std::uint64_t{height} * (b + 1) / count);
    bands[b].follows = b > 0 && rows[bands[b].first_row][0] >= kUp;
    if (bands[b].follows) bands[b - 1].followed = true;
  }
  const std::vector<std::uint8_t> zeros(first_row == 0 ? std::size_t{image.width} * 4 : 0, 0);
  const auto progress = std::make_unique<std::atomic<std::uint32_t>[]>(count);
  pool.run(count, [&](std::size_t b) {
    const std::atomic<std::uint32_t>* above = b > 0 ? &progress[b - 1] : nullptr;
    if (channels == 4) {
      undo_band<4>(rows, first_row, image, bands[b], zeros.data(), above, progress[b]);
    } else {
      undo_band<3>(rows, first_row, image, bands[b], zeros.data(), above, progress[b]);
    }
  });
  return true;
}

}  // namespace morvane
