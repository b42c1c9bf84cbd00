#include "codecs/png_stripe_inflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/deflate_stripe.hpp"

namespace morvane {

namespace {

// The empty stored block's length and its complement, which close every stripe but the last.
constexpr std::uint8_t kStripeEnd[] = {0x00, 0x00, 0xFF, 0xFF};
constexpr std::size_t kZlibHeader = 2, kAdler = 4;

struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};

// A stripe's compressed bytes and where its rows go.
struct StripeInput {
  std::span<const std::uint8_t> bytes;
  std::span<std::uint8_t> out;
  bool last = false;
};

// Inflates one stripe as raw deflate with a fresh window; see the header for what it must be.
bool inflate_stripe(const StripeInput& s) {
  if (s.bytes.size() > UINT_MAX || s.out.size() > UINT_MAX) return false;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::unique_ptr<z_stream, InflateEnd> owner(&z);
  z.next_in = const_cast<Bytef*>(s.bytes.data());
  z.avail_in = static_cast<uInt>(s.bytes.size());
  z.next_out = s.out.data();
  z.avail_out = static_cast<uInt>(s.out.size());
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  if (z.avail_in != 0 || z.avail_out != 0) return false;
  if (s.last) return rc == Z_STREAM_END;
  // Waiting for the next block's header (128), with no bit of the last byte held (the low six
  // bits count them) and the block read last not the final one (64).
  return rc == Z_OK && (z.data_type & 128) != 0 && (z.data_type & 64) == 0 &&
         (z.data_type & 63) == 0;
}

// The stripes' bytes: every IDAT chunk after the first begins one, and within a chunk one begins
// after each 00 00 FF FF. Nothing when a chunk's start falls outside the stripes' bytes (between
// the zlib header and the Adler-32) or the count is not the plan's.
std::vector<std::span<const std::uint8_t>> find_stripes(
    std::span<const std::span<const std::uint8_t>> pieces, std::size_t total, std::size_t count) {
  std::vector<std::span<const std::uint8_t>> stripes;
  const std::size_t data_end = total - kAdler;
  std::size_t at = 0;  // the stream offset of the piece
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    const std::size_t begin = at == 0 ? kZlibHeader : 0;
    if (at != 0 && at >= data_end) return {};
    // The piece's stripes' bytes: up to the Adler-32 in the piece that holds it.
    const std::size_t end = std::min(piece.size(), data_end - at);
    if (end <= begin) return {};
    std::size_t start = begin;
    for (std::size_t from = begin; from < end;) {
      const void* hit = memmem(piece.data() + from, end - from, kStripeEnd, sizeof kStripeEnd);
      if (hit == nullptr) break;
      const std::size_t after =
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - piece.data()) +
          sizeof kStripeEnd;
      if (after >= end) break;  // the piece's end is a stripe end anyway
      stripes.push_back(piece.subspan(start, after - start));
      if (stripes.size() > count) return {};
      start = from = after;
    }
    stripes.push_back(piece.subspan(start, end - start));
    if (stripes.size() > count) return {};
    at += piece.size();
  }
  if (stripes.size() != count) return {};
  return stripes;
}

// The stream's bytes from `at` on, across pieces, into `out`.
void stream_bytes(std::span<const std::span<const std::uint8_t>> pieces, std::size_t at,
                  std::span<std::uint8_t> out) {
  std::size_t got = 0;
  for (const auto& piece : pieces) {
    if (got == out.size()) break;
    if (at >= piece.size()) {
      at -= piece.size();
      continue;
    }
    const std::size_t take = std::min(piece.size() - at, out.size() - got);
    std::memcpy(out.data() + got, piece.data() + at, take);
    got += take;
    at = 0;
  }
}

}  // namespace

bool zlib_header_ok(std::uint8_t cmf, std::uint8_t flg) {
  return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && (flg & 0x20) == 0 &&
         (std::uint32_t{cmf} << 8 | flg) % 31 == 0;
}

bool inflate_png_stripes(std::span<const std::span<const std::uint8_t>> pieces,
                         std::span<const PngStripe> plan, std::size_t filtered_row,
                         std::size_t wave, const FilteredRowsSink& sink, WorkerPool& pool) {
  std::size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  if (plan.empty() || total < kZlibHeader + kAdler + 1) return false;
  std::uint8_t header[kZlibHeader], trailer[kAdler];
  stream_bytes(pieces, 0, header);
  stream_bytes(pieces, total - kAdler, trailer);
  if (!zlib_header_ok(header[0], header[1])) return false;

  const auto bytes = find_stripes(pieces, total, plan.size());
  if (bytes.empty()) return false;

  // The filtered rows of stripes [first, end), in bytes.
  const auto rows_bytes = [&](std::size_t first, std::size_t end) {
    return std::size_t{plan[end - 1].end_row - plan[first].first_row} * filtered_row;
  };
  wave = std::clamp<std::size_t>(wave, 1, plan.size());
  std::size_t largest = 0;
  for (std::size_t first = 0; first < plan.size(); first += wave) {
    largest = std::max(largest, rows_bytes(first, std::min(plan.size(), first + wave)));
  }
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(largest);

  std::uint32_t adler = 1;
  std::vector<StripeInput> stripes(wave);
  std::vector<std::uint32_t> adlers(wave, 1);
  std::vector<char> good(wave, 0);
  for (std::size_t first = 0; first < plan.size(); first += wave) {
    const std::size_t count = std::min(wave, plan.size() - first);
    const std::uint32_t top = plan[first].first_row;
    for (std::size_t i = 0; i < count; ++i) {
      const PngStripe& p = plan[first + i];
      const std::size_t at = std::size_t{p.first_row - top} * filtered_row;
      const std::size_t length = std::size_t{p.end_row - p.first_row} * filtered_row;
      stripes[i] = {bytes[first + i], std::span(buffer.get() + at, length),
                    first + i + 1 == plan.size()};
    }
    pool.run(count, [&](std::size_t i) {
      good[i] = inflate_stripe(stripes[i]);
      if (good[i]) adlers[i] = libdeflate_adler32(1, stripes[i].out.data(), stripes[i].out.size());
    });
    const auto wave_good = std::span(good).first(count);
    if (std::find(wave_good.begin(), wave_good.end(), 0) != wave_good.end()) return false;
    for (std::size_t i = 0; i < count; ++i) {
      adler = adler32_join(adler, adlers[i], stripes[i].out.size());
    }
    if (!sink(top, std::span<const std::uint8_t>(buffer.get(), rows_bytes(first, first + count)))) {
      return false;
    }
  }
  const std::uint32_t expected = std::uint32_t{trailer[0]} << 24 | std::uint32_t{trailer[1]} << 16 |
                                 std::uint32_t{trailer[2]} << 8 | trailer[3];
  return adler == expected;
}

}  // namespace morvane
