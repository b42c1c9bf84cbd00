// WebP through libwebp: the features (size, animation) are read first, then the decoder writes
// RGBA straight into the output image.

#include <webp/decode.h>

#include <string>

#include "base/limits.hpp"
#include "codecs/codec_decoders.hpp"

namespace morvane {

namespace {

Failure webp_failure(VP8StatusCode status) {
  const char* text = "unknown error";
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return fail(limits::kMemoryExceeded);
    case VP8_STATUS_INVALID_PARAM:
      text = "invalid parameter";
      break;
    case VP8_STATUS_BITSTREAM_ERROR:
      text = "bitstream error";
      break;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      text = "unsupported feature";
      break;
    case VP8_STATUS_SUSPENDED:
      text = "decoding suspended";
      break;
    case VP8_STATUS_USER_ABORT:
      text = "decoding aborted";
      break;
    case VP8_STATUS_NOT_ENOUGH_DATA:
      text = "truncated data";
      break;
    default:
      break;
  }
  return fail(std::string("Failed to decode WebP: ") + text);
}

Result<WebPBitstreamFeatures> webp_features(std::span<const std::uint8_t> data) {
  WebPBitstreamFeatures features{};
  VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return webp_failure(status);
  if (features.width <= 0 || features.height <= 0) {
    return fail("Failed to decode WebP: empty image");
  }
  return features;
}

}  // namespace

Result<ImageHeader> read_webp_header(ByteSource& source) {
  auto head = source.read_up_to(0, 64);
  if (!head) return head.failure();
  auto features = webp_features(*head);
  if (!features) return features.failure();
  return ImageHeader{static_cast<std::uint32_t>(features->width),
                     static_cast<std::uint32_t>(features->height)};
}

Result<Rgba8Image> decode_webp(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  auto features = webp_features(data);
  if (!features) return features.failure();
  if (features->has_animation) return fail("Failed to decode WebP: animated WebP is not supported");
  // A lossless decode keeps a whole ARGB copy of the image besides the output.
  std::uint32_t bytes_per_pixel = features->format == 2 ? 8 : 4;
  auto image =
      prepare_decode_target(static_cast<std::uint64_t>(features->width),
                            static_cast<std::uint64_t>(features->height), bytes_per_pixel, limits);
  if (!image) return image.failure();
  if (!WebPDecodeRGBAInto(data.data(), data.size(), image->pixels.data(), image->pixels.size(),
                          static_cast<int>(image->stride()))) {
    return fail("Failed to decode WebP: damaged or truncated data");
  }
  return image;
}

}  // namespace morvane
