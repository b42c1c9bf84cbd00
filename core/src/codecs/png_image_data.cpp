#include "codecs/png_image_data.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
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

PngImageRead read_unchecked(std::span<const std::uint8_t> png, unsigned channels, Rgba8Image& image,
                            WorkerPool& pool, const PngReadSettings& settings) {
  auto run = idat_run(png);
  if (!run) return PngImageRead::Declined;
  std::vector<std::span<const std::uint8_t>> pieces;
  pieces.reserve(run->size());
  for (const Chunk& c : *run) pieces.push_back(png.subspan(c.at + 8, c.length));

  // The stripes first: a stream not laid out in them is declined before any CRC is computed.
  // Each wave's rows are unfiltered into the image before the next wave is inflated; should the
  // stream or a CRC then prove wrong, the rows written so far are thrown away with the image.
  const std::size_t stride = std::size_t{image.width} * channels + 1;
  if (!checked_mul(stride, image.height)) return PngImageRead::Declined;
  std::vector<const std::uint8_t*> row_starts;
  const FilteredRowsSink unfilter = [&](std::uint32_t first_row,
                                        std::span<const std::uint8_t> rows) {
    row_starts.resize(rows.size() / stride);
    for (std::size_t i = 0; i < row_starts.size(); ++i) row_starts[i] = rows.data() + i * stride;
    return unfilter_to_rgba(row_starts, first_row, channels, image, pool);
  };
  const auto plan = plan_png_stripes(image.height, stride, settings.stripe_count);
  const std::size_t wave = settings.wave_stripes ? settings.wave_stripes : pool.concurrency();
  if (!inflate_png_stripes(pieces, plan, stride, wave, unfilter, pool)) {
    return PngImageRead::Declined;
  }

  // The chunks' CRCs, checked in groups of about kGroupBytes at once.
  std::vector<std::size_t> group_starts{0};
  std::size_t in_group = 0;
  for (std::size_t i = 0; i < run->size(); ++i) {
    if (in_group >= kGroupBytes) {
      group_starts.push_back(i);
      in_group = 0;
    }
    in_group += (*run)[i].length;
  }
  group_starts.push_back(run->size());
  std::vector<char> good(group_starts.size() - 1, 1);
  pool.run(good.size(), [&](std::size_t g) {
    for (std::size_t i = group_starts[g]; i < group_starts[g + 1]; ++i) {
      if (!crc_matches(png, (*run)[i])) good[g] = 0;
    }
  });
  if (std::find(good.begin(), good.end(), 0) != good.end()) return PngImageRead::Declined;
  return PngImageRead::Stripes;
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
