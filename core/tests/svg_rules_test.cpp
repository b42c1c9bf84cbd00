// Embedded images over the size limits stay out of an SVG however their data URL is spelled:
// the loader must read every data URL the renderer reads, or an oversized image slips through.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "codecs/load_image.hpp"
#include "image_fixtures.hpp"
#include "svg_sanitize.hpp"

namespace morvane {
namespace {

using testing::base64;
using testing::ByteVec;
using testing::TempDir;

std::string percent_encoded(const ByteVec& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string document_with_image(const std::string& href) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"4\" height=\"4\"><image width=\"4\" height=\"4\" preserveAspectRatio=\"none\" "
         "xlink:href=\"" +
         href + "\"/></svg>";
}

// A real, decodable image one pixel wider than the side limit: opaque red.
const ByteVec& oversized_red_png() {
  static const ByteVec png = [] {
    ByteVec samples;
    for (int i = 0; i < 16385; ++i) samples.insert(samples.end(), {255, 0, 0, 255});
    return testing::encode_png(samples, 16385, 1, 4);
  }();
  return png;
}

bool fully_transparent(const Rgba8Image& img) {
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
    if (img.pixels[i] != 0) return false;
  }
  return true;
}

TEST(SvgEmbeddedImageRules, OversizedImagesAreLeftOutWhateverTheDataUrlSpelling) {
  TempDir dir;
  const ByteVec& red_row = oversized_red_png();
  ASSERT_FALSE(red_row.empty());
  const std::string b64 = base64(red_row);
  const struct {
    const char* what;
    std::string href;
  } cases[] = {
      {"plain", "data:image/png;base64," + b64},
      {"blank after base64", "data:image/png;base64 ," + b64},
      {"blank before base64", "data:image/png; base64," + b64},
      {"upper-case scheme", "DATA:image/png;BASE64," + b64},
      {"fragment after the image", "data:image/png;base64," + b64 + "#view"},
      {"percent-encoded", "data:image/png," + percent_encoded(red_row)},
      {"bad escape after the image", "data:image/png," + percent_encoded(red_row) + "%zz"},
  };
  for (const auto& c : cases) {
    auto img = load_image(dir.write("a.svg", document_with_image(c.href)));
    ASSERT_TRUE(img.ok()) << c.what << ": " << img.error();
    EXPECT_TRUE(fully_transparent(*img)) << c.what << ": the oversized image was drawn";
  }
}

// An embedded SVG document is drawn by the renderer itself: the images inside it obey the same
// rules, however deep the nesting.
TEST(SvgEmbeddedImageRules, EmbeddedDocumentsFollowTheSameRules) {
  TempDir dir;
  std::string inner = document_with_image("data:image/png;base64," + base64(oversized_red_png()));
  for (int depth = 1; depth <= 3; ++depth) {
    inner = document_with_image("data:image/svg+xml;base64," +
                                base64(ByteVec(inner.begin(), inner.end())));
    auto img = load_image(dir.write("a.svg", inner));
    ASSERT_TRUE(img.ok()) << depth << ": " << img.error();
    EXPECT_TRUE(fully_transparent(*img)) << depth << ": the oversized image was drawn";
  }
  // A small embedded document still draws.
  const std::string small =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
      "<rect width=\"4\" height=\"4\" fill=\"lime\"/></svg>";
  auto img = load_image(
      dir.write("a.svg", document_with_image("data:image/svg+xml;base64," +
                                             base64(ByteVec(small.begin(), small.end())))));
  ASSERT_TRUE(img.ok()) << img.error();
  const std::uint8_t* p = img->at(2, 2);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 255, 0, 255}));
}

// An uncompressed TIFF of opaque red pixels, little-endian.
ByteVec red_tiff(std::uint32_t w, std::uint32_t h) {
  ByteVec b = {'I', 'I', 42, 0, 0, 0, 0, 0, 8, 0, 8, 0, 8, 0, 0, 0};  // bits per sample at 8
  const std::uint32_t pixels_at = 16;
  for (std::uint64_t i = 0; i < std::uint64_t{w} * h; ++i) b.insert(b.end(), {255, 0, 0});
  const std::uint32_t ifd = static_cast<std::uint32_t>(b.size());
  testing::put_le32(b, 4, ifd);
  const std::uint32_t tags[][4] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, 8},
                                   {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, pixels_at},
                                   {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, w * h * 3}};
  b.insert(b.end(), {9, 0});
  for (const auto& t : tags) {
    b.insert(b.end(), {static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[0] >> 8),
                       static_cast<std::uint8_t>(t[1]), 0});
    testing::append_le32(b, t[2]);
    testing::append_le32(b, t[3]);
  }
  testing::append_le32(b, 0);
  return b;
}

ByteVec text_bytes(const std::string& text) {
  return ByteVec(text.begin(), text.end());
}

// The renderer's own loaders read formats that the codecs only recognise; their declared size is
// tested all the same.
TEST(SvgEmbeddedImageRules, RecognisedFormatsAreSizedFromTheirHeaders) {
  TempDir dir;
  // Real images the renderer would draw, one pixel over the side limit.
  const struct {
    const char* what;
    ByteVec bytes;
  } drawn[] = {
      {"image/tiff", red_tiff(16385, 1)},
      {"image/x-portable-pixmap",
       [] {
         ByteVec b = text_bytes("P6\n# red\n16385 1\n255\n");
         for (int i = 0; i < 16385; ++i) b.insert(b.end(), {255, 0, 0});
         return b;
       }()},
  };
  for (const auto& c : drawn) {
    auto img = load_image(dir.write("a.svg", document_with_image("data:" + std::string(c.what) +
                                                                 ";base64," + base64(c.bytes))));
    ASSERT_TRUE(img.ok()) << c.what << ": " << img.error();
    EXPECT_TRUE(fully_transparent(*img)) << c.what << ": the oversized image was drawn";
  }
  // A small TIFF still draws.
  auto small = load_image(
      dir.write("a.svg", document_with_image("data:image/tiff;base64," + base64(red_tiff(4, 4)))));
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small->at(2, 2)[3], 255);

  // Headers alone, one per format: over the limits (refused) and within them (kept).
  auto be32 = [](ByteVec b, std::uint32_t w, std::uint32_t h) {
    testing::append_be32(b, w);
    testing::append_be32(b, h);
    return b;
  };
  auto ico = [](std::uint32_t png_w, std::uint32_t png_h) {
    ByteVec b = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    testing::append_le32(b, 33);
    testing::append_le32(b, 22);
    ByteVec png = testing::png_header_only(png_w, png_h);
    b.insert(b.end(), png.begin(), png.end());
    return b;
  };
  auto pcx = [](std::uint32_t w, std::uint32_t h) {
    ByteVec b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    testing::put_le16(b, 8, w - 1);
    testing::put_le16(b, 10, h - 1);
    return b;
  };
  const struct {
    const char* what;
    ByteVec bytes;
    bool refused;
  } headers[] = {
      {"TIFF", red_tiff(16385, 0), true},
      {"big-endian TIFF",
       {'M',  'M', 0, 42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0x40,
        0x01, 0,   0, 1,  1, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
       true},
      {"PBM", text_bytes("P4 20000 10 "), true},
      {"PBM within the limits", text_bytes("P4 200 10 "), false},
      {"PAM", text_bytes("P7\nWIDTH 10\nHEIGHT 70000\nDEPTH 4\nENDHDR\n"), true},
      {"HDR", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 10 +X 70000\n"), true},
      {"HDR within the limits", text_bytes("#?RADIANCE\n\n-Y 10 +X 700\n"), false},
      {"farbfeld", be32(text_bytes("farbfeld"), 16385, 1), true},
      {"QOI", be32(text_bytes("qoif"), 1, 16385), true},
      {"QOI within the limits", be32(text_bytes("qoif"), 16, 16), false},
      {"ICO holding a large PNG", ico(20000, 20000), true},
      {"ICO holding a small PNG", ico(16, 16), false},
      {"PCX", pcx(16385, 1), true},
      {"PCX within the limits", pcx(640, 480), false},
  };
  for (const auto& c : headers) {
    EXPECT_EQ(embedded_image_refused(c.bytes), c.refused) << c.what;
  }
}

// Data in a format the codecs do not recognise cannot be sized, and the renderer's own loaders
// would read it without limits (a few megabytes of run-length TGA unpack to gigabytes).
TEST(SvgEmbeddedImageRules, UnrecognisedDataIsLeftOut) {
  TempDir dir;
  ByteVec tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20};
  for (int i = 0; i < 16; ++i) tga.insert(tga.end(), {0, 0, 255});  // BGR red
  auto img =
      load_image(dir.write("a.svg", document_with_image("data:image/x-tga;base64," + base64(tga))));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_TRUE(fully_transparent(*img));
  EXPECT_TRUE(embedded_image_refused(text_bytes("/* XPM */\nstatic char *x[] = {")));
}

}  // namespace
}  // namespace morvane
