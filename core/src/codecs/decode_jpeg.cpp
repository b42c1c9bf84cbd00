// JPEG through libjpeg-turbo's TurboJPEG interface: the header is read and the size checked
// before the image is made; the decoder writes RGBA straight into it.

#include <turbojpeg.h>

#include <memory>
#include <string>

#include "base/limits.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/jpeg_early_end.hpp"

namespace morvane {

namespace {

struct TjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

Failure jpeg_failure(void* handle) {
  return fail(std::string("Failed to decode JPEG: ") + tjGetErrorStr2(handle));
}

bool is_sof(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// CMYK as Adobe writes it (inverted), in place: each channel times K.
void cmyk_to_rgba(Rgba8Image& image) {
  std::uint8_t* p = image.pixels.data();
  std::size_t n = image.pixel_count();
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    unsigned k = p[3];
    p[0] = static_cast<std::uint8_t>((p[0] * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((p[1] * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((p[2] * k + 127) / 255);
    p[3] = 255;
  }
}

struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool progressive = false;
  // Bytes of whole-image coefficient storage a progressive decode keeps (64 two-byte
  // coefficients per 8 x 8 block of every component at its own sampling).
  std::uint64_t coefficient_bytes = 0;
};

bool is_progressive_sof(std::uint8_t marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// Walks the marker segments up to the first start-of-frame; real files have a handful before
// it, so a file made of thousands is refused rather than walked.
Result<JpegFrame> read_jpeg_frame(ByteSource& source) {
  constexpr int kMaxSteps = 65536;
  std::uint64_t pos = 2;
  for (int step = 0;; ++step) {
    if (step == kMaxSteps) return fail("Failed to decode JPEG: no frame header found");
    auto seg = source.read_up_to(pos, 10);
    if (!seg) return seg.failure();
    const Bytes& b = *seg;
    if (b.size() < 2) return fail("Failed to decode JPEG: no frame header before end of data");
    if (b[0] != 0xFF) return fail("Failed to decode JPEG: marker expected");
    std::uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) {
      return fail("Failed to decode JPEG: no frame header before image data");
    }
    if (b.size() < 4) return fail("Failed to decode JPEG: truncated marker segment");
    std::uint32_t length = std::uint32_t{b[2]} << 8 | b[3];
    if (length < 2) return fail("Failed to decode JPEG: invalid marker segment length");
    if (!is_sof(marker)) {
      pos += 2 + length;
      continue;
    }
    auto sof = source.read_up_to(pos + 4, length - 2);
    if (!sof) return sof.failure();
    const Bytes& f = *sof;
    if (f.size() < 6 || f.size() < 6 + std::size_t{f[5]} * 3) {
      return fail("Failed to decode JPEG: truncated frame header");
    }
    JpegFrame frame;
    frame.height = std::uint32_t{f[1]} << 8 | f[2];
    frame.width = std::uint32_t{f[3]} << 8 | f[4];
    frame.progressive = is_progressive_sof(marker);
    if (frame.width == 0 || frame.height == 0) return fail("Failed to decode JPEG: empty image");
    std::uint32_t components = f[5], hmax = 1, vmax = 1;
    for (std::uint32_t c = 0; c < components; ++c) {
      hmax = std::max<std::uint32_t>(hmax, f[7 + 3 * c] >> 4);
      vmax = std::max<std::uint32_t>(vmax, f[7 + 3 * c] & 15);
    }
    for (std::uint32_t c = 0; c < components; ++c) {
      std::uint64_t hs = std::max(1, f[7 + 3 * c] >> 4), vs = std::max(1, f[7 + 3 * c] & 15);
      std::uint64_t cw = (std::uint64_t{frame.width} * hs + hmax - 1) / hmax;
      std::uint64_t ch = (std::uint64_t{frame.height} * vs + vmax - 1) / vmax;
      frame.coefficient_bytes += (cw + 7) / 8 * ((ch + 7) / 8) * 128;
    }
    return frame;
  }
}

}  // namespace

Result<ImageHeader> read_jpeg_header(ByteSource& source) {
  auto frame = read_jpeg_frame(source);
  if (!frame) return frame.failure();
  return ImageHeader{frame->width, frame->height};
}

Result<Rgba8Image> decode_jpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  TjHandle handle(tjInitDecompress());
  if (!handle) return fail("Failed to decode JPEG: decoder could not start");
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data.data(), static_cast<unsigned long>(data.size()),
                          &width, &height, &subsamp, &colorspace) != 0) {
    return jpeg_failure(handle.get());
  }
  if (width <= 0 || height <= 0) return fail("Failed to decode JPEG: empty image");
  if (auto st = check_decode_limits(static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(height), 4, limits);
      !st) {
    return st.failure();
  }
  // A progressive decode keeps every coefficient of the image besides the output. When the
  // frame header cannot be walked, three full-size components are assumed.
  MemorySource source(data);
  auto frame = read_jpeg_frame(source);
  std::uint64_t coefficients = frame
                                   ? (frame->progressive ? frame->coefficient_bytes : 0)
                                   : std::uint64_t(width) * static_cast<std::uint64_t>(height) * 6;
  if (std::uint64_t(width) * static_cast<std::uint64_t>(height) * 4 + coefficients >
      limits.max_alloc) {
    return fail(limits::kMemoryExceeded);
  }
  auto image = prepare_decode_target(static_cast<std::uint64_t>(width),
                                     static_cast<std::uint64_t>(height), 4, limits);
  if (!image) return image.failure();

  bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  int pixel_format = cmyk ? TJPF_CMYK : TJPF_RGBA;
  // LIMITSCANS refuses progressive files built to make the decoder spin.
  if (tjDecompress2(handle.get(), data.data(), static_cast<unsigned long>(data.size()),
                    image->pixels.data(), width, static_cast<int>(image->stride()), height,
                    pixel_format, TJFLAG_LIMITSCANS) != 0) {
    // Warnings (recoverable damage) leave a complete image, except for data that ends early:
    // the blocks after the end are never decoded. TurboJPEG gives only the first warning's text,
    // so after any other warning the data is decoded once more to see every warning.
    std::string text = tjGetErrorStr2(handle.get());
    if (tjGetErrorCode(handle.get()) == TJERR_FATAL || says_data_ended_early(text)) {
      return fail("Failed to decode JPEG: " + text);
    }
    if (auto early = jpeg_early_end_warning(data)) return fail("Failed to decode JPEG: " + *early);
  }
  if (cmyk) cmyk_to_rgba(*image);
  return image;
}

}  // namespace morvane
