#include <spng.h>

#include <memory>

#include "base/limits.hpp"
#include "codecs/encoders.hpp"

namespace morvane {

namespace {

struct SpngCtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// libspng hands the encoded stream over in pieces; they go straight into the result.
int append_to_bytes(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<Bytes*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  try {
    out->insert(out->end(), bytes, bytes + length);
  } catch (...) {
    return SPNG_IO_ERROR;
  }
  return 0;
}

}  // namespace

Result<Bytes> encode_png(const Rgba8Image& image) {
  std::unique_ptr<spng_ctx, SpngCtxDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail(limits::MEMORY_EXCEEDED);

  Bytes out;
  int rc = spng_set_png_stream(ctx.get(), append_to_bytes, &out);
  if (rc == 0) {
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    rc = spng_set_ihdr(ctx.get(), &ihdr);
  }
  if (rc == 0) {
    rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE);
  }
  if (rc != 0) return fail(spng_strerror(rc));
  return out;
}

}  // namespace morvane
