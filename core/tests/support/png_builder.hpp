#pragma once
// PNG files put together by hand, for tests that need files no encoder makes: rows filtered with
// chosen filter types, compressed by zlib with a chosen level and strategy, cut into IDAT chunks
// of a chosen size, with other chunks anywhere, and then damaged on purpose.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace morvane::testing {

using PngBytes = std::vector<std::uint8_t>;

inline void put_be32(PngBytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::uint32_t be32_at(const PngBytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct PngChunk {
  std::string type;
  PngBytes data;
  bool bad_crc = false;
};

inline PngBytes assemble_png(const std::vector<PngChunk>& chunks) {
  PngBytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const PngChunk& c : chunks) {
    put_be32(b, static_cast<std::uint32_t>(c.data.size()));
    const std::size_t start = b.size();
    b.insert(b.end(), c.type.begin(), c.type.end());
    b.insert(b.end(), c.data.begin(), c.data.end());
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, b.data() + start, static_cast<uInt>(b.size() - start)));
    put_be32(b, c.bad_crc ? crc ^ 1u : crc);
  }
  return b;
}

inline PngBytes ihdr_data(std::uint32_t w, std::uint32_t h, std::uint8_t depth,
                          std::uint8_t color_type, std::uint8_t interlace = 0) {
  PngBytes d;
  put_be32(d, w);
  put_be32(d, h);
  d.insert(d.end(), {depth, color_type, 0, 0, interlace});
  return d;
}

inline std::uint8_t paeth_predictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The rows of `samples` (h rows of w x bpp bytes), each with a filter type byte: row y gets
// types[y % types.size()]. Types over 4 are written as they are, over unfiltered data.
inline PngBytes filter_rows(const PngBytes& samples, std::uint32_t w, std::uint32_t h, unsigned bpp,
                            const std::vector<std::uint8_t>& types) {
  const std::size_t n = std::size_t{w} * bpp;
  PngBytes out;
  PngBytes zero(n, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* x = samples.data() + y * n;
    const std::uint8_t* b = y == 0 ? zero.data() : x - n;
    const std::uint8_t type = types[y % types.size()];
    out.push_back(type);
    for (std::size_t i = 0; i < n; ++i) {
      const int a = i >= bpp ? x[i - bpp] : 0;
      const int c = i >= bpp ? b[i - bpp] : 0;
      int pred = 0;
      if (type == 1) pred = a;
      if (type == 2) pred = b[i];
      if (type == 3) pred = (a + b[i]) / 2;
      if (type == 4) pred = paeth_predictor(a, b[i], c);
      out.push_back(static_cast<std::uint8_t>(x[i] - pred));
    }
  }
  return out;
}

// A zlib stream of `raw` from zlib's deflate; with `flush_every`, a full flush (an empty stored
// block, history cleared) after every that many bytes.
inline PngBytes zlib_stream(const PngBytes& raw, int level, int strategy = Z_DEFAULT_STRATEGY,
                            std::size_t flush_every = 0) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, 15, 8, strategy);
  PngBytes out(deflateBound(&s, raw.size()) + 64 +
               (flush_every ? raw.size() / flush_every * 8 : 0));
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  std::size_t at = 0;
  do {
    const std::size_t take = flush_every ? std::min(flush_every, raw.size() - at) : raw.size() - at;
    s.next_in = const_cast<Bytef*>(raw.data() + at);
    s.avail_in = static_cast<uInt>(take);
    at += take;
    deflate(&s, at == raw.size() ? Z_FINISH : Z_FULL_FLUSH);
  } while (at < raw.size());
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// A zlib stream laid out in stripes as our writer lays it out: `raw` cut after each of `sizes`
// bytes (which add up to all of it), each piece raw deflate that starts afresh and, but for the
// last, closes with a sync flush (an empty stored block). The zlib header goes in front of the
// first stripe, the Adler-32 after the last; one stripe each, ready for an IDAT chunk of its own.
// With `reach_back`, each stripe may refer to the one before (its data is the dictionary); with
// `final_stripe`, that stripe ends with a final block although more follow.
inline std::vector<PngBytes> striped_stream(const PngBytes& raw,
                                            const std::vector<std::size_t>& sizes,
                                            bool reach_back = false,
                                            std::size_t final_stripe = SIZE_MAX) {
  std::vector<PngBytes> stripes;
  std::size_t at = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (reach_back && at > 0) {
      const std::size_t from = at - std::min<std::size_t>(at, 32768);
      deflateSetDictionary(&s, raw.data() + from, static_cast<uInt>(at - from));
    }
    PngBytes out(deflateBound(&s, sizes[i]) + 64);
    s.next_in = const_cast<Bytef*>(raw.data() + at);
    s.avail_in = static_cast<uInt>(sizes[i]);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const bool last = i + 1 == sizes.size();
    deflate(&s, last || i == final_stripe ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(s.total_out);
    deflateEnd(&s);
    stripes.push_back(std::move(out));
    at += sizes[i];
  }
  stripes.front().insert(stripes.front().begin(), {0x78, 0x9C});
  put_be32(stripes.back(),
           static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  return stripes;
}

// `stream` cut into IDAT chunks of `piece` bytes (0: one chunk).
inline std::vector<PngChunk> idat_chunks(const PngBytes& stream, std::size_t piece) {
  std::vector<PngChunk> chunks;
  if (piece == 0) piece = stream.size() + 1;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    chunks.push_back({"IDAT", PngBytes(stream.begin() + at,
                                       stream.begin() + std::min(stream.size(), at + piece))});
  }
  return chunks;
}

// An RGB or RGBA PNG: IHDR, the `before` chunks, the IDAT chunks, IEND.
inline PngBytes simple_png(const PngBytes& samples, std::uint32_t w, std::uint32_t h,
                           unsigned channels, const std::vector<std::uint8_t>& types, int level,
                           std::size_t piece = 0, const std::vector<PngChunk>& before = {}) {
  std::vector<PngChunk> chunks{{"IHDR", ihdr_data(w, h, 8, channels == 4 ? 6 : 2)}};
  chunks.insert(chunks.end(), before.begin(), before.end());
  for (auto& c :
       idat_chunks(zlib_stream(filter_rows(samples, w, h, channels, types), level), piece))
    chunks.push_back(std::move(c));
  chunks.push_back({"IEND", {}});
  return assemble_png(chunks);
}

// Samples like a photograph's: smooth gradients with a little noise, so that every filter type
// and both literals and matches turn up.
inline PngBytes photo_samples(std::uint32_t w, std::uint32_t h, unsigned channels, unsigned seed) {
  std::mt19937 rng(seed);
  PngBytes s(std::size_t{w} * h * channels);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (unsigned c = 0; c < channels; ++c) {
        const int v =
            static_cast<int>((x * (c + 1) + y * (3 - c % 3)) / 3) + static_cast<int>(rng() % 9);
        s[(std::size_t{y} * w + x) * channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return s;
}

}  // namespace morvane::testing
