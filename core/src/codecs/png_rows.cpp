#include "codecs/png_rows.hpp"

#include <string>

#include "base/limits.hpp"
#include "base/worker_pool.hpp"

namespace morvane {

namespace {

// Ancillary chunks (text, ICC profiles, ...) share one budget well inside the decode limit.
constexpr std::size_t kChunkSizeLimit = 64u << 20;
constexpr std::size_t kChunkCacheLimit = 128u << 20;

}  // namespace

Failure png_failure(int code) {
  switch (code) {
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
      return fail(limits::kDecodeSideExceeded);
    case SPNG_ECHUNK_LIMITS:
      return fail(limits::kMemoryExceeded);
    default:
      return fail(std::string("Failed to decode PNG: ") + spng_strerror(code));
  }
}

Result<PngRows> PngRows::open(std::span<const std::uint8_t> png, const DecodeLimits& limits) {
  PngRows rows;
  rows.png_ = png;
  rows.ctx_.reset(spng_ctx_new(0));
  spng_ctx* ctx = rows.ctx_.get();
  if (ctx == nullptr) return fail(limits::kMemoryExceeded);
  std::uint32_t side = limits.max_side.value_or(0x7FFFFFFFu);
  if (int rc = spng_set_image_limits(ctx, side, side)) return png_failure(rc);
  if (int rc = spng_set_chunk_limits(ctx, kChunkSizeLimit, kChunkCacheLimit)) {
    return png_failure(rc);
  }
  if (int rc = spng_set_png_buffer(ctx, png.data(), png.size())) return png_failure(rc);
  if (int rc = spng_get_ihdr(ctx, &rows.ihdr_)) return png_failure(rc);
  std::size_t out_size = 0;
  if (int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &out_size)) return png_failure(rc);
  if (auto st = check_decode_target(rows.ihdr_.width, rows.ihdr_.height, 4, limits); !st) {
    return st.failure();
  }
  if (out_size != std::size_t{rows.ihdr_.width} * rows.ihdr_.height * 4) {
    return fail("Failed to decode PNG: unexpected size");
  }
  return rows;
}

Result<bool> PngRows::read_own(Rgba8Image& image, const PngReadSettings& settings) {
  const bool rgb = ihdr_.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
  if (ihdr_.bit_depth != 8 || ihdr_.interlace_method != 0 ||
      (!rgb && ihdr_.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)) {
    return false;
  }
  // Any chunk libspng refuses here, it would refuse first when decoding.
  spng_trns trns{};
  const int rc = spng_get_trns(ctx_.get(), &trns);
  if (rc != 0 && rc != SPNG_ECHUNKAVAIL) return png_failure(rc);
  if (rc == 0) return false;  // an RGB colour to make transparent: left to libspng
  return read_png_image_data(png_, rgb ? 3 : 4, image, WorkerPool::shared(), settings) !=
         PngImageRead::Declined;
}

Status PngRows::start_rows() {
  const bool wide = ihdr_.bit_depth == 16;
  if (wide) wide_row_.resize(std::size_t{ihdr_.width} * 4);
  if (int rc = spng_decode_image(ctx_.get(), nullptr, 0, wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8,
                                 SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
    return png_failure(rc);
  }
  return {};
}

Status PngRows::next_row(std::uint8_t* rgba) {
  // Asking past the last row is libspng's own "end of image" failure.
  if (ended_) return png_failure(SPNG_EOI);
  const std::size_t samples = std::size_t{ihdr_.width} * 4;
  int rc = 0;
  if (wide_row_.empty()) {
    rc = spng_decode_row(ctx_.get(), rgba, samples);
  } else {
    rc = spng_decode_row(ctx_.get(), wide_row_.data(), samples * 2);
    if (rc == 0 || rc == SPNG_EOI) {
      for (std::size_t i = 0; i < samples; ++i) rgba[i] = reduce16(wide_row_[i]);
    }
  }
  if (rc == SPNG_EOI) {
    ended_ = true;
    return {};
  }
  if (rc != 0) return png_failure(rc);
  return {};
}

}  // namespace morvane
