#pragma once
// The per-format encoders behind encode_image. Each takes a valid image (both sides at least 1)
// and produces the whole file in memory; library failures come back as their error text.

#include <array>
#include <cstdint>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// PNG, 8-bit RGBA, from the engine's own writer (adaptive row filters, stripes of rows
// compressed at once on the worker pool by libdeflate or zlib, whichever suits the rows).
Result<Bytes> encode_png(const Rgba8Image& image);

// JPEG of the image composited over white, at a quality from 1 to 100.
Result<Bytes> encode_jpeg(const Rgba8Image& image, int quality);

// The JPEG quality of a "quality" option value: value x 100, rounded half away from zero and
// clamped to 0 ... 255 (1 ... 100 for values in 0.01 ... 1).
int jpeg_quality(double quality);

// One colour channel c of a pixel with alpha a, composited over white:
// c x (a / 255) + (1 - a / 255) x 255, rounded half away from zero and clamped to a byte.
std::uint8_t composite_over_white(std::uint8_t c, std::uint8_t a);

// One row of `width` RGBA pixels composited over white into `width` x 3 bytes of RGB.
void composite_row_over_white(const std::uint8_t* rgba, std::uint32_t width, std::uint8_t* rgb);

// WebP refuses a side over 16383 pixels; this test runs before anything is allocated.
Status check_webp_size(std::uint32_t width, std::uint32_t height);

// WebP through libwebp's advanced interface: lossless (effort 75, alpha stored uncompressed) or
// lossy at quality x 100 (alpha compressed).
Result<Bytes> encode_webp(const Rgba8Image& image, bool lossy, double quality);

// OpenEXR, 32-bit float RGBA (each sample value / 255), the library's default compression.
Result<Bytes> encode_exr(const Rgba8Image& image);

// The engine's own DDS: a 128-byte header for uncompressed 32-bit RGBA, then the pixels.
inline constexpr std::size_t kDdsHeaderSize = 128;
std::array<std::uint8_t, kDdsHeaderSize> dds_header(std::uint32_t width, std::uint32_t height);
Bytes encode_dds(const Rgba8Image& image);

}  // namespace morvane
