#include <webp/encode.h>

#include <string>

#include "base/limits.hpp"
#include "codecs/encoders.hpp"

namespace morvane {

namespace {

// libwebp's names for its encoding errors, for the rare failure (exhausted memory, in practice).
const char* webp_error_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return limits::MEMORY_EXCEEDED;
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "WebP encoding failed: null parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "WebP encoding failed: invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "WebP encoding failed: bad dimension";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "WebP encoding failed: partition 0 overflow";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "WebP encoding failed: partition overflow";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "WebP encoding failed: bad write";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "WebP encoding failed: file too big";
    case VP8_ENC_ERROR_USER_ABORT:
      return "WebP encoding failed: aborted";
    default:
      return "WebP encoding failed";
  }
}

// Frees the picture and the writer's buffer on every path.
struct WebPState {
  WebPPicture picture;
  WebPMemoryWriter writer;
  bool picture_ready = false;
  WebPState() { WebPMemoryWriterInit(&writer); }
  ~WebPState() {
    if (picture_ready) WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
  WebPState(const WebPState&) = delete;
  WebPState& operator=(const WebPState&) = delete;
};

}  // namespace

Status check_webp_size(std::uint32_t width, std::uint32_t height) {
  if (width > limits::MAX_WEBP_SIDE || height > limits::MAX_WEBP_SIDE) {
    return fail(limits::WEBP_TOO_LARGE);
  }
  return {};
}

Result<Bytes> encode_webp(const Rgba8Image& image, bool lossy, double quality) {
  if (auto size = check_webp_size(image.width, image.height); !size) return size.failure();

  WebPConfig config;
  if (!WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.0f, WEBP_ENCODER_ABI_VERSION)) {
    return fail("WebP encoding failed: library version mismatch");
  }
  if (lossy) {
    config.lossless = 0;
    config.quality = static_cast<float>(quality) * 100.0f;
    config.alpha_compression = 1;
  } else {
    config.lossless = 1;
    config.quality = 75.0f;  // for lossless output this is the compression effort
    config.alpha_compression = 0;
  }

  WebPState state;
  if (!WebPPictureInitInternal(&state.picture, WEBP_ENCODER_ABI_VERSION)) {
    return fail("WebP encoding failed: library version mismatch");
  }
  state.picture_ready = true;
  state.picture.use_argb = 1;
  state.picture.width = static_cast<int>(image.width);
  state.picture.height = static_cast<int>(image.height);
  if (!WebPPictureImportRGBA(&state.picture, image.pixels.data(),
                             static_cast<int>(image.stride()))) {
    return fail(webp_error_text(state.picture.error_code));
  }
  if (!WebPValidateConfig(&config))
    return fail(webp_error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  state.picture.writer = WebPMemoryWrite;
  state.picture.custom_ptr = &state.writer;
  if (!WebPEncode(&config, &state.picture)) return fail(webp_error_text(state.picture.error_code));
  return Bytes(state.writer.mem, state.writer.mem + state.writer.size);
}

}  // namespace morvane
