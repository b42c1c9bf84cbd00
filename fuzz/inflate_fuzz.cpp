// The parallel inflate against zlib: the first byte picks the chunk size and the size of the
// pieces the stream is read from, the rest is a zlib stream. What zlib inflates whole, ours must
// inflate to the same bytes; what zlib refuses, ours must refuse, also at the length libdeflate
// (more lenient than zlib in places) makes of it.

#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/parallel_inflate.hpp"

namespace {

using Data = std::vector<std::uint8_t>;

constexpr std::size_t kChunkInputs[] = {1, 2, 7, 33, 200, 4096};
constexpr std::size_t kPieces[] = {0, 1, 3, 100};  // 0: one piece
constexpr std::size_t kMaxOutput = std::size_t{8} << 20;

struct ZlibVerdict {
  bool ok = false;
  Data out;  // what zlib made before it ended or stopped
};

std::optional<ZlibVerdict> zlib_inflate(std::span<const std::uint8_t> in) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return std::nullopt;
  ZlibVerdict v;
  v.out.resize(1 << 16);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  for (;;) {
    if (s.total_out == v.out.size()) {
      if (v.out.size() >= kMaxOutput) {
        inflateEnd(&s);
        return std::nullopt;  // too large to judge here
      }
      v.out.resize(v.out.size() * 2);
    }
    s.next_out = v.out.data() + s.total_out;
    s.avail_out = static_cast<uInt>(v.out.size() - s.total_out);
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK) break;
  }
  v.ok = rc == Z_STREAM_END;
  v.out.resize(s.total_out);
  inflateEnd(&s);
  return v;
}

bool ours(std::span<const std::uint8_t> in, std::size_t length, std::size_t chunk,
          std::size_t piece, Data& out) {
  static morvane::WorkerPool pool(3);
  std::vector<std::span<const std::uint8_t>> pieces;
  if (piece == 0) piece = in.size() + 1;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    pieces.push_back(in.subspan(at, std::min(piece, in.size() - at)));
  }
  const morvane::DeflateInput input(pieces);
  const auto inflated = morvane::inflate_zlib(input, length, pool, {0, chunk});
  if (!inflated) return false;
  out.clear();
  for (auto p : inflated->pieces()) out.insert(out.end(), p.begin(), p.end());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const std::size_t chunk = kChunkInputs[data[0] % std::size(kChunkInputs)];
  const std::size_t piece = kPieces[data[0] / std::size(kChunkInputs) % std::size(kPieces)];
  const auto zlib = zlib_inflate(stream);
  if (!zlib) return 0;
  Data out;
  if (zlib->ok) {
    const std::size_t n = zlib->out.size();
    if (!ours(stream, n, chunk, piece, out) || out != zlib->out) {
      __builtin_trap();
    }
    if (ours(stream, n + 1, chunk, piece, out)) __builtin_trap();
    return 0;
  }
  if (ours(stream, zlib->out.size(), chunk, piece, out)) __builtin_trap();
  static Data lenient(kMaxOutput);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::size_t made = 0;
  const auto rc = libdeflate_zlib_decompress(d, stream.data(), stream.size(), lenient.data(),
                                             lenient.size(), &made);
  libdeflate_free_decompressor(d);
  if (rc == LIBDEFLATE_SUCCESS && ours(stream, made, chunk, piece, out)) __builtin_trap();
  return 0;
}
