#pragma once
// A PNG opened by libspng under the decode limits, to be read whole (decode_png) or row by row.
// Opening sets the image and chunk limits, reads the header and asks the output size, and tests
// the decode limits and dimensions as decode_png does, with its messages, without making the
// image. Failures of libspng carry its message, as decode_png's do.

#include <spng.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "codecs/decode_limits.hpp"
#include "codecs/png_image_data.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

class PngRows {
 public:
  static Result<PngRows> open(std::span<const std::uint8_t> png, const DecodeLimits& limits);

  std::uint32_t width() const { return ihdr_.width; }
  std::uint32_t height() const { return ihdr_.height; }
  const spng_ihdr& ihdr() const { return ihdr_; }
  spng_ctx* ctx() const { return ctx_.get(); }

  // Our own reader (png_image_data.hpp) for an 8-bit RGB (without tRNS) or RGBA, non-interlaced
  // file: true when `image` (of the header's size) now holds the pixels, false when the file is
  // left to libspng; a failure when libspng refuses a chunk before the image data.
  Result<bool> read_own(Rgba8Image& image, const PngReadSettings& settings);

  // Row by row, for a file that is not interlaced: start once, then each row in turn, top to
  // bottom, as 8-bit RGBA (16-bit samples to the nearest 8-bit value, as decode_png gives them).
  Status start_rows();
  Status next_row(std::uint8_t* rgba);

 private:
  struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
  };

  std::span<const std::uint8_t> png_;
  std::unique_ptr<spng_ctx, CtxFree> ctx_;
  spng_ihdr ihdr_{};
  std::vector<std::uint16_t> wide_row_;  // 16-bit files: the row before it is reduced
  bool ended_ = false;                   // libspng has given the last row
};

// libspng's error code as the decoders' failure: the limits' messages for size and chunk limits,
// "Failed to decode PNG: " and libspng's text otherwise.
Failure png_failure(int code);

// 16-bit samples to 8 bits: the nearest value of v * 255 / 65535 (257 is odd, so no ties).
inline std::uint8_t reduce16(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
}

}  // namespace morvane
