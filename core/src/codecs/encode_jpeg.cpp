#include <turbojpeg.h>

#include <array>
#include <memory>
#include <string>

#include "base/rounding.hpp"
#include "codecs/encoders.hpp"

namespace morvane {

namespace {

struct TjHandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

struct TjBufferDeleter {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Every (alpha, channel) pair composited over white, computed once by the exact formula.
using CompositeTable = std::array<std::array<std::uint8_t, 256>, 256>;

const CompositeTable& composite_table() {
  static const CompositeTable table = [] {
    CompositeTable t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        t[a][c] = composite_over_white(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint8_t composite_over_white(std::uint8_t c, std::uint8_t a) {
  const double alpha = static_cast<double>(a) / 255.0;
  return to_u8(static_cast<double>(c) * alpha + (1.0 - alpha) * 255.0);
}

int jpeg_quality(double quality) {
  return static_cast<int>(to_u8(round_half_away(quality * 100.0)));
}

Result<Bytes> encode_jpeg(const Rgba8Image& image, int quality) {
  const CompositeTable& table = composite_table();
  PixelBuffer rgb;
  rgb.resize(image.pixel_count() * 3);
  {
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = rgb.data();
    const std::size_t n = image.pixel_count();
    for (std::size_t i = 0; i < n; ++i, src += 4, dst += 3) {
      const auto& row = table[src[3]];
      dst[0] = row[src[0]];
      dst[1] = row[src[1]];
      dst[2] = row[src[2]];
    }
  }

  std::unique_ptr<void, TjHandleDeleter> handle(tjInitCompress());
  if (!handle) return fail(tjGetErrorStr2(nullptr));
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  const int rc = tjCompress2(handle.get(), rgb.data(), static_cast<int>(image.width), 0,
                             static_cast<int>(image.height), TJPF_RGB, &jpeg, &jpeg_size,
                             TJSAMP_420, quality, 0);
  std::unique_ptr<unsigned char, TjBufferDeleter> owned(jpeg);
  if (rc != 0) return fail(tjGetErrorStr2(handle.get()));
  return Bytes(jpeg, jpeg + jpeg_size);
}

}  // namespace morvane
