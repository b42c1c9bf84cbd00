// PNG through libspng: the image limits and chunk limits are set before the header is read, and
// the output size is asked of the decoder before the image is made. For 8-bit RGB (without tRNS)
// and RGBA images that are not interlaced, libspng reads the chunks before the image data, as its
// decoding would first, and our own reader then tries the image data; whatever it declines,
// libspng decodes as before.

#include <spng.h>

#include <algorithm>
#include <vector>

#include "codecs/codec_decoders.hpp"
#include "codecs/png_decode.hpp"
#include "codecs/png_rows.hpp"

namespace morvane {

namespace {

// 16-bit images are decoded row by row as RGBA16 and reduced into the output image. Interlaced
// rows arrive once per pass with only that pass's pixels in place.
int decode_png16(spng_ctx* ctx, Rgba8Image& image, bool interlaced) {
  static constexpr std::uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
  std::size_t row_len = std::size_t{image.width} * 8;
  std::vector<std::uint16_t> row(std::size_t{image.width} * 4);
  if (int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA16,
                                 SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
    return rc;
  }
  for (;;) {
    spng_row_info info{};
    int rc = spng_get_row_info(ctx, &info);
    if (rc == SPNG_EOI) return 0;
    if (rc) return rc;
    rc = spng_decode_row(ctx, row.data(), row_len);
    if (rc != 0 && rc != SPNG_EOI) return rc;
    if (info.row_num >= image.height) return SPNG_EINTERNAL;
    std::uint32_t start = 0, step = 1;
    if (interlaced && info.pass >= 0 && info.pass < 7) {
      start = kStartX[info.pass];
      step = kStepX[info.pass];
    }
    std::uint8_t* out = image.row(info.row_num);
    for (std::uint32_t x = start; x < image.width; x += step) {
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = reduce16(row[std::size_t{x} * 4 + c]);
    }
    if (rc == SPNG_EOI) return 0;
  }
}

}  // namespace

Result<ImageHeader> read_png_header(ByteSource& source) {
  auto head = source.read_up_to(0, 33);
  if (!head) return head.failure();
  const Bytes& b = *head;
  static constexpr std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 33 || !std::equal(kSig, kSig + 8, b.begin()) ||
      !std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) {
    return fail("Failed to decode PNG: missing or truncated IHDR chunk");
  }
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
  };
  ImageHeader h{be32(16), be32(20)};
  if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu) {
    return fail("Failed to decode PNG: invalid image size in IHDR chunk");
  }
  return h;
}

Result<Rgba8Image> decode_png(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  return decode_png(data, limits, PngDecodeSettings{});
}

Result<Rgba8Image> decode_png(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                              const PngDecodeSettings& settings) {
  auto png = PngRows::open(data, limits);
  if (!png) return png.failure();
  auto image = prepare_decode_target(png->width(), png->height(), 4, limits);
  if (!image) return image.failure();
  if (settings.own_reader) {
    auto own = png->read_own(*image, settings.read);
    if (!own) return own.failure();
    if (*own) return image;
  }

  const spng_ihdr& ihdr = png->ihdr();
  if (ihdr.bit_depth == 16) {
    if (int rc = decode_png16(png->ctx(), *image, ihdr.interlace_method != 0)) {
      return png_failure(rc);
    }
    return image;
  }
  if (int rc = spng_decode_image(png->ctx(), image->pixels.data(), image->pixels.size(),
                                 SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return png_failure(rc);
  }
  return image;
}

}  // namespace morvane
