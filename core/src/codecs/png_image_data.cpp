#include "codecs/png_image_data.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "base/checked_size.hpp"
#include "codecs/png_unfilter.hpp"

namespace morvane {

namespace {

constexpr std::size_t kSignature = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// IDAT chunks' CRCs are checked in groups of about this many bytes at once.
constexpr std::size_t kGroupBytes = std::size_t{1} << 20;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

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

bool read_unchecked(std::span<const std::uint8_t> png, unsigned channels, Rgba8Image& image,
                    WorkerPool& pool, const InflateSettings& settings) {
  auto run = idat_run(png);
  if (!run) return false;

  // The chunks' CRCs, checked in groups of about kGroupBytes at once; their data, read where it
  // lies as one stream.
  std::vector<std::size_t> group_starts{0};
  std::vector<std::size_t> offsets;
  std::vector<std::span<const std::uint8_t>> pieces;
  std::size_t total = 0, in_group = 0;
  for (std::size_t i = 0; i < run->size(); ++i) {
    const Chunk& c = (*run)[i];
    if (in_group >= kGroupBytes) {
      group_starts.push_back(i);
      in_group = 0;
    }
    offsets.push_back(total);
    pieces.push_back(png.subspan(c.at + 8, c.length));
    total += c.length;
    in_group += c.length;
  }
  group_starts.push_back(run->size());
  std::vector<char> good(group_starts.size() - 1, 1);
  pool.run(good.size(), [&](std::size_t g) {
    for (std::size_t i = group_starts[g]; i < group_starts[g + 1]; ++i) {
      if (!crc_matches(png, (*run)[i])) good[g] = 0;
    }
  });
  if (std::find(good.begin(), good.end(), 0) != good.end()) return false;

  auto length = checked_mul(std::size_t{image.width} * channels + 1, image.height);
  if (!length) return false;
  // Each IDAT chunk after the first may begin with a block (our writer's always do).
  const DeflateInput stream(pieces);
  const std::vector<std::size_t> likely(offsets.begin() + 1, offsets.end());
  const auto inflated = inflate_zlib(stream, *length, pool, settings, likely);
  if (!inflated) return false;

  // Each row where it lies; a row cut between two pieces is put together in a side buffer.
  const std::size_t stride = std::size_t{image.width} * channels + 1;
  std::vector<const std::uint8_t*> rows(image.height);
  std::vector<std::uint8_t> joined_rows;
  std::vector<std::pair<std::uint32_t, std::size_t>> cut;  // row, where in joined_rows
  std::size_t piece_start = 0;
  auto piece = inflated->pieces().begin();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::size_t at = y * stride;
    while (at >= piece_start + piece->size()) piece_start += (piece++)->size();
    if (at + stride <= piece_start + piece->size()) {
      rows[y] = piece->data() + (at - piece_start);
      continue;
    }
    const std::size_t into = joined_rows.size();
    joined_rows.resize(into + stride);
    std::size_t got = 0, from = at - piece_start;
    for (auto p = piece; got < stride; ++p, from = 0) {
      const std::size_t take = std::min(stride - got, p->size() - from);
      std::memcpy(joined_rows.data() + into + got, p->data() + from, take);
      got += take;
    }
    cut.push_back({y, into});
  }
  for (const auto& [y, into] : cut) rows[y] = joined_rows.data() + into;
  return unfilter_to_rgba(rows, channels, image, pool);
}

}  // namespace

bool read_png_image_data(std::span<const std::uint8_t> png, unsigned channels, Rgba8Image& image,
                         WorkerPool& pool, const InflateSettings& settings) {
  try {
    return read_unchecked(png, channels, image, pool, settings);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace morvane
