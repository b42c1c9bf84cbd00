#pragma once
// The libwebp picture that the WebP encoder reads, filled from an Rgba8Image.

#include <webp/encode.h>

#include <cstdint>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Frees the picture on every path.
struct OwnedWebPPicture {
  WebPPicture picture;
  bool ready = false;
  OwnedWebPPicture() = default;
  ~OwnedWebPPicture() {
    if (ready) WebPPictureFree(&picture);
  }
  OwnedWebPPicture(const OwnedWebPPicture&) = delete;
  OwnedWebPPicture& operator=(const OwnedWebPPicture&) = delete;
};

// libwebp's names for its encoding errors, for the rare failure (exhausted memory, in practice).
const char* webp_error_text(WebPEncodingError error);

// The Message for an import or encoding of `picture` that failed. Some of libwebp's allocation
// failures (a conversion buffer, a worker thread) leave error_code at VP8_ENC_OK: those are
// exhausted memory too.
Failure webp_failure(const WebPPicture& picture);

// The colour form the picture is filled in.
enum class WebPPictureForm {
  Argb,  // packed ARGB words, what the lossless encoder reads
  Yuva,  // 4:2:0 YUV planes plus an alpha plane when a pixel is not opaque (the lossy input)
};

// Imports the image's RGBA pixels with WebPPictureImportRGBA into `out` (initialised here). The
// YUVA form is made in bands of rows on the worker pool, each band converted by libwebp on its
// own and copied into place: libwebp converts two rows at a time with nothing carried between
// pairs, so the planes are the ones a single import of the whole image makes.
Status import_webp_picture(const Rgba8Image& image, WebPPictureForm form, OwnedWebPPicture& out);

// The YUVA import in about `wanted_bands` bands of an even number of rows (the last band takes
// what is left); one band is imported whole.
Status import_yuva_in_bands(const Rgba8Image& image, std::uint32_t wanted_bands,
                            OwnedWebPPicture& out);

}  // namespace morvane
