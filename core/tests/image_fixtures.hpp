#pragma once
// Small image fixtures made by the tests themselves: a temporary folder (support/temp_dir.hpp),
// files, and images encoded with the codec libraries directly or written byte by byte.

#include <spng.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/rgba8_image.hpp"
#include "support/temp_dir.hpp"

namespace morvane::testing {

// Standard base64 with padding, as data URLs carry it.
inline std::string base64(const ByteVec& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[v & 63] : '=';
  }
  return out;
}

// One pixel's four channels as ints, so that failed expectations print numbers.
inline std::array<int, 4> pixel(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

inline void put_le16(ByteVec& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
inline void put_le32(ByteVec& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
inline void append_le32(ByteVec& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
inline void append_be32(ByteVec& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// PNG encoded by libspng. `channels` 1 (grey), 3 or 4; `depth` 8 or 16 (16-bit samples are
// given big-endian, as PNG stores them).
inline ByteVec encode_png(const ByteVec& samples, std::uint32_t w, std::uint32_t h, int channels,
                          int depth = 8, bool interlaced = false) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = static_cast<std::uint8_t>(depth);
  ihdr.color_type = channels == 1   ? SPNG_COLOR_TYPE_GRAYSCALE
                    : channels == 3 ? SPNG_COLOR_TYPE_TRUECOLOR
                                    : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  spng_set_ihdr(ctx, &ihdr);
  ByteVec out;
  if (spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
      0) {
    std::size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx, &len, &err);
    if (buf) {
      out.assign(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
      std::free(buf);
    }
  }
  spng_ctx_free(ctx);
  return out;
}

// A PNG that holds only the signature, an IHDR claiming the given size, and IEND.
inline ByteVec png_header_only(std::uint32_t w, std::uint32_t h, std::uint8_t color_type = 6) {
  ByteVec b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const ByteVec& data) {
    append_be32(b, static_cast<std::uint32_t>(data.size()));
    std::size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    append_be32(b, crc32(b.data() + start, b.size() - start));
  };
  ByteVec ihdr;
  append_be32(ihdr, w);
  append_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return b;
}

inline ByteVec encode_jpeg_rgb(const ByteVec& rgb, int w, int h, int quality = 100,
                               bool progressive = false) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  ByteVec out;
  int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
  if (tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &buf, &len, TJSAMP_444, quality, flags) ==
      0) {
    out.assign(buf, buf + len);
  }
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// CMYK pixels stored as given (as Adobe applications write them: 255 means no ink).
inline ByteVec encode_jpeg_cmyk(const ByteVec& cmyk, int w, int h) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  ByteVec out;
  if (tjCompress2(tj, cmyk.data(), w, w * 4, h, TJPF_CMYK, &buf, &len, TJSAMP_444, 100, 0) == 0) {
    out.assign(buf, buf + len);
  }
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

inline ByteVec encode_webp_lossless(const ByteVec& rgba, int w, int h) {
  std::uint8_t* buf = nullptr;
  std::size_t len = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &buf);
  ByteVec out(buf, buf + len);
  WebPFree(buf);
  return out;
}

// An uncompressed 24-bit TGA with BGR pixels given in top-down order; `bottom_up` stores the rows
// the way most writers do (origin at the lower left).
inline ByteVec tga_24(const ByteVec& rgb, std::uint32_t w, std::uint32_t h, bool bottom_up) {
  ByteVec b(18, 0);
  b.reserve(18 + std::size_t{w} * h * 3);
  b[2] = 2;  // uncompressed true-colour
  put_le16(b, 12, w);
  put_le16(b, 14, h);
  b[16] = 24;
  b[17] = bottom_up ? 0x00 : 0x20;
  for (std::uint32_t r = 0; r < h; ++r) {
    std::uint32_t y = bottom_up ? h - 1 - r : r;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[(y * w + x) * 3];
      b.insert(b.end(), {p[2], p[1], p[0]});
    }
  }
  return b;
}

// A single-part, scanline, uncompressed OpenEXR file with 32-bit float channels A, B, G, R (or
// only Y when `grey`), written byte by byte. `rgba` holds width * height * 4 floats (for grey the
// first of each four is Y).
inline ByteVec exr_float(const std::vector<float>& rgba, int w, int h, bool grey = false) {
  ByteVec b;
  append_le32(b, 20000630);
  append_le32(b, 2);
  auto attr = [&](const std::string& name, const std::string& type, const ByteVec& value) {
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), type.begin(), type.end());
    b.push_back(0);
    append_le32(b, static_cast<std::uint32_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
  };
  std::vector<std::string> names =
      grey ? std::vector<std::string>{"Y"} : std::vector<std::string>{"A", "B", "G", "R"};
  ByteVec chlist;
  for (const auto& n : names) {
    chlist.insert(chlist.end(), n.begin(), n.end());
    chlist.push_back(0);
    append_le32(chlist, 2);  // FLOAT
    chlist.insert(chlist.end(), {0, 0, 0, 0});
    append_le32(chlist, 1);
    append_le32(chlist, 1);
  }
  chlist.push_back(0);
  attr("channels", "chlist", chlist);
  attr("compression", "compression", {0});
  ByteVec box;
  for (int v : {0, 0, w - 1, h - 1}) append_le32(box, static_cast<std::uint32_t>(v));
  attr("dataWindow", "box2i", box);
  attr("displayWindow", "box2i", box);
  attr("lineOrder", "lineOrder", {0});
  ByteVec one;
  append_le32(one, 0x3F800000);
  attr("pixelAspectRatio", "float", one);
  ByteVec center(8, 0);
  attr("screenWindowCenter", "v2f", center);
  attr("screenWindowWidth", "float", one);
  b.push_back(0);

  std::size_t line_bytes = static_cast<std::size_t>(w) * names.size() * 4;
  std::size_t table = b.size();
  std::uint64_t first = table + static_cast<std::size_t>(h) * 8;
  for (int y = 0; y < h; ++y) {
    std::uint64_t off = first + static_cast<std::uint64_t>(y) * (8 + line_bytes);
    for (int i = 0; i < 8; ++i) b.push_back((off >> (8 * i)) & 0xFF);
  }
  // Channel order A, B, G, R maps to offsets 3, 2, 1, 0 of each pixel.
  const int offsets[4] = {3, 2, 1, 0};
  for (int y = 0; y < h; ++y) {
    append_le32(b, static_cast<std::uint32_t>(y));
    append_le32(b, static_cast<std::uint32_t>(line_bytes));
    for (std::size_t c = 0; c < names.size(); ++c) {
      for (int x = 0; x < w; ++x) {
        float v = rgba[(static_cast<std::size_t>(y) * w + x) * 4 + (grey ? 0 : offsets[c])];
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        append_le32(b, bits);
      }
    }
  }
  return b;
}

// The magic and the 124-byte header: its size, the height, the width, and the pixel format's
// size and `format_flags`.
inline ByteVec dds_header(std::uint32_t w, std::uint32_t h, std::uint32_t format_flags) {
  ByteVec b(128, 0);
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put_le32(b, 4, 124);
  put_le32(b, 12, h);
  put_le32(b, 16, w);
  put_le32(b, 76, 32);
  put_le32(b, 80, format_flags);
  return b;
}

// A block-compressed file: FourCC `fourcc`, or "DX10" with `dxgi`, then `blocks`.
inline ByteVec block_dds(std::uint32_t w, std::uint32_t h, const char* fourcc, std::uint32_t dxgi,
                         const ByteVec& blocks) {
  ByteVec b = dds_header(w, h, 0x4);  // FourCC
  std::memcpy(&b[84], fourcc, 4);
  if (std::string(fourcc) == "DX10") {
    ByteVec dx10(20, 0);
    put_le32(dx10, 0, dxgi);
    put_le32(dx10, 4, 3);  // 2D texture
    put_le32(dx10, 12, 1);
    b.insert(b.end(), dx10.begin(), dx10.end());
  }
  b.insert(b.end(), blocks.begin(), blocks.end());
  return b;
}

}  // namespace morvane::testing
