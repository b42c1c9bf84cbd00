#include "codecs/webp_picture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/limits.hpp"
#include "base/worker_pool.hpp"

namespace morvane {

const char* webp_error_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return limits::kMemoryExceeded;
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

Failure webp_failure(const WebPPicture& picture) {
  return fail(picture.error_code == VP8_ENC_OK ? limits::kMemoryExceeded
                                               : webp_error_text(picture.error_code));
}

namespace {

// Bands shorter than this are not worth a task of their own.
constexpr std::uint32_t kMinBandRows = 128;

// A picture of the given size, initialised and owned by `out`, not yet allocated.
Status init_picture(OwnedWebPPicture& out, std::uint32_t width, std::uint32_t height,
                    WebPPictureForm form) {
  if (!WebPPictureInit(&out.picture)) return fail("WebP encoding failed: library version mismatch");
  out.ready = true;
  out.picture.use_argb = form == WebPPictureForm::Argb ? 1 : 0;
  out.picture.width = static_cast<int>(width);
  out.picture.height = static_cast<int>(height);
  return {};
}

Status import_whole(const Rgba8Image& image, WebPPictureForm form, OwnedWebPPicture& out) {
  if (auto init = init_picture(out, image.width, image.height, form); !init) return init;
  if (!WebPPictureImportRGBA(&out.picture, image.pixels.data(), static_cast<int>(image.stride()))) {
    return webp_failure(out.picture);
  }
  return {};
}

// Copies one band's planes into the whole picture, whose band starts at row `top` (even).
void copy_band(const WebPPicture& band, std::uint32_t top, WebPPicture& whole) {
  const std::size_t width = static_cast<std::size_t>(whole.width);
  const std::size_t uv_width = (width + 1) / 2;
  const auto rows = static_cast<std::uint32_t>(band.height);
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::memcpy(whole.y + (top + y) * static_cast<std::size_t>(whole.y_stride),
                band.y + y * static_cast<std::size_t>(band.y_stride), width);
  }
  for (std::uint32_t y = 0; y < (rows + 1) / 2; ++y) {
    const std::size_t to = (top / 2 + y) * static_cast<std::size_t>(whole.uv_stride);
    const std::size_t from = y * static_cast<std::size_t>(band.uv_stride);
    std::memcpy(whole.u + to, band.u + from, uv_width);
    std::memcpy(whole.v + to, band.v + from, uv_width);
  }
  if (whole.a == nullptr) return;
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* row = whole.a + (top + y) * static_cast<std::size_t>(whole.a_stride);
    if (band.a != nullptr) {
      std::memcpy(row, band.a + y * static_cast<std::size_t>(band.a_stride), width);
    } else {
      std::memset(row, 0xFF, width);  // an opaque band has no alpha plane of its own
    }
  }
}

}  // namespace

Status import_yuva_in_bands(const Rgba8Image& image, std::uint32_t wanted_bands,
                            OwnedWebPPicture& out) {
  if (wanted_bands <= 1) return import_whole(image, WebPPictureForm::Yuva, out);
  const std::uint32_t band_rows = ((image.height + wanted_bands - 1) / wanted_bands + 1) & ~1u;
  const std::uint32_t bands = (image.height + band_rows - 1) / band_rows;
  WorkerPool& pool = WorkerPool::shared();

  // Each band is converted on its own, as if it were a whole picture.
  std::vector<OwnedWebPPicture> parts(bands);
  std::vector<Failure> failures(bands);
  std::vector<char> failed(bands, 0);
  pool.run(bands, [&](std::size_t i) {
    const std::uint32_t top = static_cast<std::uint32_t>(i) * band_rows;
    const std::uint32_t rows = std::min(band_rows, image.height - top);
    OwnedWebPPicture& part = parts[i];
    if (auto init = init_picture(part, image.width, rows, WebPPictureForm::Yuva); !init) {
      failures[i] = init.failure();
      failed[i] = 1;
    } else if (!WebPPictureImportRGBA(&part.picture, image.row(top),
                                      static_cast<int>(image.stride()))) {
      failures[i] = webp_failure(part.picture);
      failed[i] = 1;
    }
  });
  for (std::uint32_t i = 0; i < bands; ++i) {
    if (failed[i]) return failures[i];
  }

  // The whole picture carries an alpha plane when any band has one, as a single import would.
  const bool alpha = std::any_of(parts.begin(), parts.end(), [](const OwnedWebPPicture& part) {
    return (part.picture.colorspace & WEBP_CSP_ALPHA_BIT) != 0;
  });
  if (auto init = init_picture(out, image.width, image.height, WebPPictureForm::Yuva); !init) {
    return init;
  }
  out.picture.colorspace = alpha ? WEBP_YUV420A : WEBP_YUV420;
  if (!WebPPictureAlloc(&out.picture)) return webp_failure(out.picture);
  pool.run(bands, [&](std::size_t i) {
    copy_band(parts[i].picture, static_cast<std::uint32_t>(i) * band_rows, out.picture);
    WebPPictureFree(&parts[i].picture);
    parts[i].ready = false;
  });
  return {};
}

Status import_webp_picture(const Rgba8Image& image, WebPPictureForm form, OwnedWebPPicture& out) {
  if (form == WebPPictureForm::Argb) return import_whole(image, form, out);
  try {
    const std::size_t most_bands = std::max<std::uint32_t>(1, image.height / kMinBandRows);
    const auto bands =
        static_cast<std::uint32_t>(std::min(WorkerPool::shared().concurrency(), most_bands));
    return import_yuva_in_bands(image, bands, out);
  } catch (const std::bad_alloc&) {  // the band table or the pool's batch
    return fail(limits::kMemoryExceeded);
  }
}

}  // namespace morvane
