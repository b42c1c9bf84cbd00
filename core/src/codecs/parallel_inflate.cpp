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

#include "codecs/deflate_block_search.hpp"

namespace morvane {

namespace {

constexpr std::size_t kMinChunk = std::size_t{128} << 10;
constexpr std::size_t kChunksPerThread = 4;
constexpr std::size_t kZlibHeader = 2;
constexpr std::size_t kAdlerBytes = 4;
constexpr std::size_t kAdlerSlice = std::size_t{1} << 20;
constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();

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

std::optional<InflatedData> inflate_zlib(const DeflateInput& zlib, std::size_t length,
                                         WorkerPool& pool, const InflateSettings& settings,
                                         std::span<const std::size_t> likely_starts) {
  try {
    if (zlib.size() < kZlibHeader + kAdlerBytes) return std::nullopt;
    std::uint8_t header[kZlibHeader];
    zlib.copy(0, kZlibHeader, header);
    const unsigned cmf = header[0], flg = header[1];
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
          (std::size_t{4} << 10);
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
    std::uint8_t a[kAdlerBytes];
    zlib.copy(trailer, kAdlerBytes, a);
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
                        std::size_t length, WorkerPool& pool, const InflateSettings& settings) {
  if (out.size() < length) return false;
  const DeflateInput input(zlib);
  auto inflated = inflate_zlib(input, length, pool, settings);
  if (!inflated) return false;
  std::size_t at = 0;
  for (auto piece : inflated->pieces()) {
    std::memcpy(out.data() + at, piece.data(), piece.size());
    at += piece.size();
  }
  return true;
}

}  // namespace morvane
