#include <cstring>

#include "codecs/encoders.hpp"

namespace morvane {

namespace {

void put_u32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::array<std::uint8_t, kDdsHeaderSize> dds_header(std::uint32_t width, std::uint32_t height) {
  std::array<std::uint8_t, kDdsHeaderSize> h{};
  std::uint8_t* p = h.data();
  p[0] = 'D';
  p[1] = 'D';
  p[2] = 'S';
  p[3] = ' ';
  put_u32(p + 4, 124);     // header size
  put_u32(p + 8, 0x100F);  // caps, height, width, pitch, pixel format
  put_u32(p + 12, height);
  put_u32(p + 16, width);
  put_u32(p + 20, width * 4);    // pitch
  put_u32(p + 76, 32);           // pixel format size
  put_u32(p + 80, 0x41);         // RGB with alpha
  put_u32(p + 88, 32);           // bits per pixel
  put_u32(p + 92, 0x000000FF);   // red
  put_u32(p + 96, 0x0000FF00);   // green
  put_u32(p + 100, 0x00FF0000);  // blue
  put_u32(p + 104, 0xFF000000);  // alpha
  put_u32(p + 108, 0x1000);      // texture
  return h;
}

Bytes encode_dds(const Rgba8Image& image) {
  const auto header = dds_header(image.width, image.height);
  Bytes out(kDdsHeaderSize + image.pixels.size());
  std::memcpy(out.data(), header.data(), kDdsHeaderSize);
  if (!image.pixels.empty()) {
    std::memcpy(out.data() + kDdsHeaderSize, image.pixels.data(), image.pixels.size());
  }
  return out;
}

}  // namespace morvane
