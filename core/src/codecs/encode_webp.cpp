#include <webp/encode.h>

#include <new>
#include <string>

#include "base/limits.hpp"
#include "codecs/encoders.hpp"
#include "codecs/webp_picture.hpp"

namespace morvane {

namespace {

// Frees the writer's buffer on every path.
struct OwnedMemoryWriter {
  WebPMemoryWriter writer;
  OwnedMemoryWriter() { WebPMemoryWriterInit(&writer); }
  ~OwnedMemoryWriter() { WebPMemoryWriterClear(&writer); }
  OwnedMemoryWriter(const OwnedMemoryWriter&) = delete;
  OwnedMemoryWriter& operator=(const OwnedMemoryWriter&) = delete;
};

}  // namespace

Status check_webp_size(std::uint32_t width, std::uint32_t height) {
  if (width > limits::kMaxWebpSide || height > limits::kMaxWebpSide) {
    return fail(limits::kWebpTooLarge);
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
  // libwebp's own worker threads: the lossy analysis runs in two halves and the alpha plane is
  // encoded beside the colour; lossless tries its configurations in parallel when it has several.
  // The bytes are those of a single thread.
  config.thread_level = 1;
  if (!WebPValidateConfig(&config)) {
    return fail(webp_error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  }

  // The lossy encoder reads YUVA planes; imported as such, they are the ones the encoder would
  // otherwise convert from ARGB words on one thread.
  OwnedWebPPicture picture;
  const WebPPictureForm form = lossy ? WebPPictureForm::Yuva : WebPPictureForm::Argb;
  if (auto imported = import_webp_picture(image, form, picture); !imported) {
    return imported.failure();
  }
  OwnedMemoryWriter memory;
  picture.picture.writer = WebPMemoryWrite;
  picture.picture.custom_ptr = &memory.writer;
  if (!WebPEncode(&config, &picture.picture)) return webp_failure(picture.picture);
  try {
    return Bytes(memory.writer.mem, memory.writer.mem + memory.writer.size);
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  }
}

}  // namespace morvane
