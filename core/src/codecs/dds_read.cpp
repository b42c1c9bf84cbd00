// DDS input: the uncompressed 32-bit reader, and the header parsing of block-compressed files
// (FourCC DXT1, DXT3, DXT5, or a DX10 header with DXGI formats 70 to 78) whose blocks libsquish
// decodes.

#include "codecs/dds_read.hpp"

#include <squish.h>

#include <bit>
#include <string>

#include "base/checked_size.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/load_image.hpp"
#include "image/dimensions.hpp"

namespace morvane {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kDx10HeaderSize = 148;

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 3]} << 24;
}

bool has_dds_magic(std::span<const std::uint8_t> d) {
  return d.size() >= 4 && d[0] == 'D' && d[1] == 'D' && d[2] == 'S' && d[3] == ' ';
}

// One channel: (p AND m) >> s scaled from 0 ... m >> s to 0 ... 255 in 64 bits.
struct ChannelScale {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;
  std::uint8_t absent = 0;  // value when the mask is 0

  ChannelScale(std::uint32_t m, std::uint8_t value_when_absent)
      : mask(m), absent(value_when_absent) {
    if (m != 0) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  std::uint8_t operator()(std::uint32_t p) const {
    if (mask == 0) return absent;
    return static_cast<std::uint8_t>(std::uint64_t{(p & mask) >> shift} * 255 / max);
  }
};

enum class BlockKind { Bc1, Bc2, Bc3 };

struct BlockDds {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  BlockKind kind = BlockKind::Bc1;
  std::size_t data_offset = kHeaderSize;
};

std::string fourcc_text(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    text += c;
  }
  return text;
}

// `d` holds at least the first 148 bytes of the file, or all of a shorter file.
Result<BlockDds> parse_block_header(std::span<const std::uint8_t> d) {
  if (!has_dds_magic(d)) return fail("Failed to decode DDS: missing signature");
  if (d.size() < kHeaderSize) return fail("Truncated DDS");
  BlockDds info;
  info.height = le32(d, 12);
  info.width = le32(d, 16);
  std::uint32_t fourcc = le32(d, 84);
  if (fourcc == 0x31545844) {  // "DXT1"
    info.kind = BlockKind::Bc1;
  } else if (fourcc == 0x33545844) {  // "DXT3"
    info.kind = BlockKind::Bc2;
  } else if (fourcc == 0x35545844) {  // "DXT5"
    info.kind = BlockKind::Bc3;
  } else if (fourcc == 0x30315844) {  // "DX10"
    if (d.size() < kDx10HeaderSize) return fail("Truncated DDS");
    std::uint32_t dxgi = le32(d, 128);
    if (dxgi >= 70 && dxgi <= 72) {
      info.kind = BlockKind::Bc1;
    } else if (dxgi >= 73 && dxgi <= 75) {
      info.kind = BlockKind::Bc2;
    } else if (dxgi >= 76 && dxgi <= 78) {
      info.kind = BlockKind::Bc3;
    } else {
      return fail("DDS DXGI Format " + std::to_string(dxgi));
    }
    info.data_offset = kDx10HeaderSize;
  } else {
    return fail("DDS FourCC " + fourcc_text(fourcc));
  }
  if (info.width == 0 || info.height == 0) return fail("Failed to decode DDS: empty image");
  return info;
}

}  // namespace

bool is_uncompressed_dds(std::span<const std::uint8_t> data) {
  return data.size() >= kHeaderSize && has_dds_magic(data) && (data[80] & 0x40) != 0;
}

Result<Rgba8Image> read_uncompressed_dds(std::span<const std::uint8_t> data) {
  std::uint32_t height = le32(data, 12);
  std::uint32_t width = le32(data, 16);
  if (auto st = check_dimensions(width, height); !st) return st.failure();
  if (le32(data, 88) != 32) return fail("Only 32-bit uncompressed DDS is supported");
  // check_dimensions bounds the product, so it cannot overflow.
  std::size_t pixel_bytes = std::size_t{width} * height * 4;
  if (data.size() - kHeaderSize < pixel_bytes) return fail("Truncated DDS");

  DdsMasks masks = read_dds_masks(data);
  const ChannelScale red(masks.red, 0), green(masks.green, 0), blue(masks.blue, 0),
      alpha(masks.alpha, 255);
  Rgba8Image image = Rgba8Image::uninitialized(width, height);
  const std::uint8_t* src = data.data() + kHeaderSize;
  std::uint8_t* dst = image.pixels.data();
  const std::size_t count = image.pixel_count();
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
    std::uint32_t p = std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 |
                      std::uint32_t{src[2]} << 16 | std::uint32_t{src[3]} << 24;
    dst[0] = red(p);
    dst[1] = green(p);
    dst[2] = blue(p);
    dst[3] = alpha(p);
  }
  return image;
}

Result<ImageHeader> read_dds_header(ByteSource& source) {
  auto head = source.read_up_to(0, kDx10HeaderSize);
  if (!head) return head.failure();
  auto info = parse_block_header(*head);
  if (!info) return info.failure();
  return ImageHeader{info->width, info->height};
}

Result<Rgba8Image> decode_dds_blocks(std::span<const std::uint8_t> data,
                                     const DecodeLimits& limits) {
  auto info = parse_block_header(data.first(std::min(data.size(), kDx10HeaderSize)));
  if (!info) return info.failure();
  auto image = prepare_decode_target(info->width, info->height, 4, limits);
  if (!image) return image.failure();

  std::size_t block_bytes = info->kind == BlockKind::Bc1 ? 8 : 16;
  std::size_t blocks_x = (std::size_t{info->width} + 3) / 4;
  std::size_t blocks_y = (std::size_t{info->height} + 3) / 4;
  auto need = checked_mul3(blocks_x, blocks_y, block_bytes);
  if (!need || data.size() - info->data_offset < *need) return fail("Truncated DDS");

  int flags = info->kind == BlockKind::Bc1   ? squish::kDxt1
              : info->kind == BlockKind::Bc2 ? squish::kDxt3
                                             : squish::kDxt5;
  squish::DecompressImage(image->pixels.data(), static_cast<int>(image->width),
                          static_cast<int>(image->height), static_cast<int>(image->stride()),
                          data.data() + info->data_offset, flags);
  return image;
}

}  // namespace morvane
