// DDS input: the uncompressed reader with its masks and refusals, and block-compressed files
// (BC1 to BC3 through FourCC or a DX10 header) whose blocks are made with libsquish.

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <string>

#include "codecs/load_image.hpp"
#include "image_fixtures.hpp"

namespace morvane {
namespace {

using testing::block_dds;
using testing::ByteVec;
using testing::pixel;
using testing::TempDir;

struct Masks {
  std::uint32_t r, g, b, a;
};

// A 128-byte header with the RGB flag, the bit count and the masks, then `pixels`.
ByteVec uncompressed_dds(std::uint32_t w, std::uint32_t h, std::uint32_t bits, Masks m,
                         const std::vector<std::uint32_t>& pixels) {
  ByteVec b = testing::dds_header(w, h, 0x40 | (m.a ? 0x1 : 0));
  testing::put_le32(b, 88, bits);
  testing::put_le32(b, 92, m.r);
  testing::put_le32(b, 96, m.g);
  testing::put_le32(b, 100, m.b);
  testing::put_le32(b, 104, m.a);
  for (std::uint32_t p : pixels) testing::append_le32(b, p);
  return b;
}

// A solid image compressed with libsquish.
ByteVec solid_blocks(int w, int h, std::array<std::uint8_t, 4> rgba, int flags) {
  ByteVec pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  ByteVec blocks(static_cast<std::size_t>(squish::GetStorageRequirements(w, h, flags)));
  squish::CompressImage(pixels.data(), w, h, blocks.data(), flags | squish::kColourRangeFit);
  return blocks;
}

TEST(UncompressedDds, MasksPlaceAndScaleEachChannel) {
  TempDir dir;
  struct Case {
    const char* what;
    Masks masks;
    std::uint32_t value;
    std::array<int, 4> rgba;
  };
  const Case cases[] = {
      // BGRX: the file's bytes are B, G, R, X; red and blue land in place, alpha 255.
      {"bgrx", {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 0x77112233, {0x11, 0x22, 0x33, 255}},
      {"rgba",
       {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
       0x80332211,
       {0x11, 0x22, 0x33, 0x80}},
      // 5-6-5 in the low bits: 31 -> 255, 63 -> 255, 16 -> 16 * 255 / 31 = 131.
      {"565 full", {0xF800, 0x07E0, 0x001F, 0}, 0xFFFF, {255, 255, 255, 255}},
      {"565 mid", {0xF800, 0x07E0, 0x001F, 0}, (16u << 11) | (32u << 5) | 1u, {131, 129, 8, 255}},
      // A zero colour mask gives 0.
      {"alpha only", {0, 0, 0, 0xFF000000}, 0x40FFFFFF, {0, 0, 0, 0x40}},
  };
  for (const auto& c : cases) {
    auto img = load_image(dir.write("a.dds", uncompressed_dds(1, 1, 32, c.masks, {c.value})));
    ASSERT_TRUE(img.ok()) << c.what << ": " << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), c.rgba) << c.what;
  }
}

TEST(UncompressedDds, PixelsRunInFileOrderAndTrailingBytesAreIgnored) {
  TempDir dir;
  const Masks bgrx{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  auto img = load_image(
      dir.write("a.dds", uncompressed_dds(2, 2, 32, bgrx, {0x10, 0x20, 0x30, 0x40, 0xDEAD})));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->width, 2u);
  EXPECT_EQ(img->height, 2u);
  EXPECT_EQ(pixel(*img, 1, 0)[2], 0x20);
  EXPECT_EQ(pixel(*img, 0, 1)[2], 0x30);
}

TEST(UncompressedDds, Refusals) {
  TempDir dir;
  const Masks bgrx{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  struct Case {
    const char* what;
    ByteVec bytes;
    const char* message;
  };
  // A 4 x 4 header with one byte of pixels missing, and a whole file of 100 bytes.
  ByteVec short_file = uncompressed_dds(4, 4, 32, bgrx, std::vector<std::uint32_t>(16, 0));
  short_file.pop_back();
  ByteVec tiny_file = uncompressed_dds(4, 4, 32, bgrx, {});
  tiny_file.resize(100);
  const Case cases[] = {
      {"24-bit", uncompressed_dds(1, 1, 24, bgrx, {0}),
       "Only 32-bit uncompressed DDS is supported"},
      {"truncated", short_file, "Truncated DDS"},
      {"100-byte file", tiny_file, "Truncated DDS"},
      {"zero width", uncompressed_dds(0, 4, 32, bgrx, {}), "Image dimensions exceed safety limits"},
      // The size is checked before the bit count and before any pixel is read.
      {"huge", uncompressed_dds(100000, 100000, 24, bgrx, {}),
       "Image dimensions exceed safety limits"},
  };
  for (const auto& c : cases) {
    auto r = load_image(dir.write("a.dds", c.bytes));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
}

TEST(ReadDdsMasks, ReadsTheFourLittleEndianMasks) {
  ByteVec b = uncompressed_dds(1, 1, 32, {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}, {});
  DdsMasks m = read_dds_masks(std::span<const std::uint8_t>(b.data(), 108));
  EXPECT_EQ(m.red, 0x11223344u);
  EXPECT_EQ(m.green, 0x55667788u);
  EXPECT_EQ(m.blue, 0x99AABBCCu);
  EXPECT_EQ(m.alpha, 0xDDEEFF00u);
}

TEST(BlockCompressedDds, DecodesBc1ToBc3) {
  TempDir dir;
  // Colours whose 5-6-5 form is exact; alpha 255 for BC1, 136 (a 4-bit step) for BC2 and BC3.
  struct Case {
    const char* fourcc;
    std::uint32_t dxgi;
    int flags;
    std::array<std::uint8_t, 4> rgba;
  };
  const Case cases[] = {
      {"DXT1", 0, squish::kDxt1, {255, 0, 0, 255}},
      {"DXT3", 0, squish::kDxt3, {0, 255, 0, 136}},
      {"DXT5", 0, squish::kDxt5, {0, 0, 255, 136}},
      {"DX10", 71, squish::kDxt1, {255, 255, 0, 255}},
      {"DX10", 74, squish::kDxt3, {255, 0, 255, 136}},
      {"DX10", 78, squish::kDxt5, {0, 255, 255, 136}},
  };
  for (const auto& c : cases) {
    // 5 x 3 is not a multiple of the block size.
    auto bytes = block_dds(5, 3, c.fourcc, c.dxgi, solid_blocks(5, 3, c.rgba, c.flags));
    auto img = load_image(dir.write("b.dds", bytes));
    ASSERT_TRUE(img.ok()) << c.fourcc << c.dxgi << ": " << img.error();
    EXPECT_EQ(img->width, 5u);
    EXPECT_EQ(img->height, 3u);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{4u, 2u}}) {
      auto p = pixel(*img, x, y);
      EXPECT_EQ(p, (std::array<int, 4>{c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]}))
          << c.fourcc << c.dxgi;
    }
    auto probed = probe_image_dimensions(dir / "b.dds");
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(*probed, (std::pair<std::uint32_t, std::uint32_t>{5, 3}));
  }
}

TEST(BlockCompressedDds, Refusals) {
  TempDir dir;
  ByteVec bc1 = solid_blocks(8, 8, {1, 2, 3, 255}, squish::kDxt1);
  ByteVec cut(bc1.begin(), bc1.end() - 1);
  struct Case {
    const char* what;
    ByteVec bytes;
    std::string message;
  };
  const Case cases[] = {
      {"bc7", block_dds(8, 8, "DX10", 98, bc1), "DDS DXGI Format 98"},
      {"bc4", block_dds(8, 8, "ATI1", 0, bc1), "DDS FourCC ATI1"},
      {"short blocks", block_dds(8, 8, "DXT1", 0, cut), "Truncated DDS"},
      {"huge", block_dds(100000, 8, "DXT5", 0, bc1), "Image size exceeds limit"},
      {"too many pixels", block_dds(16384, 16384, "DXT5", 0, bc1), "Memory limit exceeded"},
  };
  for (const auto& c : cases) {
    auto r = load_image(dir.write("c.dds", c.bytes));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
  // The DX10 header itself cut short.
  ByteVec dx10 = block_dds(8, 8, "DX10", 71, {});
  dx10.resize(140);
  EXPECT_EQ(load_image(dir.write("d.dds", dx10)).error(), "Truncated DDS");
}

}  // namespace
}  // namespace morvane
