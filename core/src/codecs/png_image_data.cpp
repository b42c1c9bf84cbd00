#include "codecs/png_image_data.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/checked_size.hpp"
#include "codecs/png_stripe_inflate.hpp"
#include "codecs/png_stripes.hpp"
#include "codecs/png_unfilter.hpp"

namespace morvane {

namespace {

constexpr std::size_t kSignature = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// IDAT chunks' CRCs are checked in groups of about this many bytes at once.
constexpr std::size_t kGroupBytes = std::size_t{1} << 20;
// Filtered bytes inflated from start to end before they are unfiltered: small beside the image,
// large enough for a band of rows for every thread.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct InflateEnd {
  void operator()(z_stream* z) const { inflateEnd(z); }
};

struct Chunk {
  std::size_t at = 0;  // offset of its length field
  std::uint32_t length = 0;
};

// The run of IDAT chunks from the first: each whole, up to the first other chunk or the end of
// the file. Nothing when there is no IDAT, or a chunk in front of it or in the run is cut short.
std::optional<std::vector<Chunk>> idat_run(std::span<const std::uint8_t> png) {
  std::size_t at = kSignature;
  bool in_run = false;
  std::vector<Chunk> run;
  while (png.size() - at >= 8) {
    const std::uint32_t length = be32(png.data() + at);
    const bool idat = std::memcmp(png.data() + at + 4, "IDAT", 4) == 0;
    if (in_run && !idat) break;
    if (length > kMaxChunkLength || png.size() - at < kChunkFrame + std::size_t{length}) {
      return std::nullopt;
    }
    if (idat) {
      in_run = true;
      run.push_back({at, length});
    }
    at += kChunkFrame + length;
  }
  if (run.empty()) return std::nullopt;
  return run;
}

bool crc_matches(std::span<const std::uint8_t> png, const Chunk& c) {
  const std::uint8_t* typed = png.data() + c.at + 4;
  const std::uint32_t crc = libdeflate_crc32(0, typed, 4 + std::size_t{c.length});
  return crc == be32(typed + 4 + c.length);
}

// The stream inflated from start to end by zlib, `block_rows` rows (the last block fewer) at a
// time into one buffer, each block handed to `sink` before the next is inflated; the stream must
// hold exactly `height` rows of `stride` bytes. zlib is the inflater that libspng itself uses, so
// a stream is taken exactly when libspng would take it (libdeflate, though faster, accepts some
// incomplete Huffman codes that zlib refuses). The pieces are fed in turn where they lie; bytes
// after the Adler-32 are ignored.
bool inflate_whole(std::span<const std::span<const std::uint8_t>> pieces, std::size_t stride,
                   std::uint32_t height, std::uint32_t block_rows, const FilteredRowsSink& sink) {
  // A chunk's data and the largest image's filtered rows both fit zlib's 32-bit counts.
  if (stride * height > std::numeric_limits<uInt>::max()) return false;
  block_rows = std::clamp<std::uint32_t>(block_rows, 1, height);
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(stride * block_rows);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  const std::unique_ptr<z_stream, InflateEnd> end(&z);
  std::uint32_t first = 0;  // the block's first row
  std::uint32_t rows = block_rows;
  const auto start_block = [&] {
    z.next_out = buffer.get();
    z.avail_out = static_cast<uInt>(stride * rows);
  };
  start_block();
  for (const auto& piece : pieces) {
    z.next_in = const_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    for (;;) {
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) return false;
      const bool last = first + rows == height;
      if (z.avail_out == 0 && !last) {
        // A full block with rows still to come: unfiltered, and the buffer takes the next.
        if (rc == Z_STREAM_END || !sink(first, std::span(buffer.get(), stride * rows))) {
          return false;
        }
        first += rows;
        rows = std::min(block_rows, height - first);
        start_block();
        continue;
      }
      if (rc == Z_STREAM_END) {
        return last && z.avail_out == 0 && sink(first, std::span(buffer.get(), stride * rows));
      }
      // Input left over means the rows are full and the stream still goes on.
      if (z.avail_in != 0) return false;
      break;
    }
  }
  return false;  // the stream never ended
}

PngImageRead read_unchecked(std::span<const std::uint8_t> png, unsigned channels, Rgba8Image& image,
                            WorkerPool& pool, const PngReadSettings& settings) {
  auto run = idat_run(png);
  if (!run) return PngImageRead::Declined;

  // The chunks' CRCs, checked in groups of about kGroupBytes at once; their data, the pieces of
  // one stream.
  std::vector<std::size_t> group_starts{0};
  std::vector<std::span<const std::uint8_t>> pieces;
  std::size_t in_group = 0;
  for (std::size_t i = 0; i < run->size(); ++i) {
    const Chunk& c = (*run)[i];
    if (in_group >= kGroupBytes) {
      group_starts.push_back(i);
      in_group = 0;
    }
    pieces.push_back(png.subspan(c.at + 8, c.length));
    in_group += c.length;
  }
  group_starts.push_back(run->size());
  std::vector<char> good(group_starts.size() - 1, 1);
  pool.run(good.size(), [&](std::size_t g) {
    for (std::size_t i = group_starts[g]; i < group_starts[g + 1]; ++i) {
      if (!crc_matches(png, (*run)[i])) good[g] = 0;
    }
  });
  if (std::find(good.begin(), good.end(), 0) != good.end()) return PngImageRead::Declined;

  const std::size_t stride = std::size_t{image.width} * channels + 1;
  if (!checked_mul(stride, image.height)) return PngImageRead::Declined;
  std::vector<const std::uint8_t*> row_starts;
  const FilteredRowsSink unfilter = [&](std::uint32_t first_row,
                                        std::span<const std::uint8_t> rows) {
    row_starts.resize(rows.size() / stride);
    for (std::size_t i = 0; i < row_starts.size(); ++i) row_starts[i] = rows.data() + i * stride;
    return unfilter_to_rgba(row_starts, first_row, channels, image, pool);
  };

  if (settings.stripes) {
    const auto plan = plan_png_stripes(image.height, stride, settings.stripe_count);
    const std::size_t wave = settings.wave_stripes ? settings.wave_stripes : pool.concurrency();
    if (inflate_png_stripes(pieces, plan, stride, wave, unfilter, pool)) {
      return PngImageRead::Stripes;
    }
  }
  const std::size_t block_bytes = settings.block_bytes ? settings.block_bytes : kBlockBytes;
  const auto block_rows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(block_bytes / stride, 1, image.height));
  if (inflate_whole(pieces, stride, image.height, block_rows, unfilter)) {
    return PngImageRead::Whole;
  }
  return PngImageRead::Declined;
}

}  // namespace

PngImageRead read_png_image_data(std::span<const std::uint8_t> png, unsigned channels,
                                 Rgba8Image& image, WorkerPool& pool,
                                 const PngReadSettings& settings) {
  try {
    return read_unchecked(png, channels, image, pool, settings);
  } catch (const std::bad_alloc&) {
    return PngImageRead::Declined;
  }
}

}  // namespace morvane
