// Embedded images over the size limits stay out of an SVG however their data URL is spelled:
// the loader must read every data URL the renderer reads, or an oversized image slips through.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "codecs/load_image.hpp"
#include "image_fixtures.hpp"

namespace morvane {
namespace {

using testing::ByteVec;
using testing::TempDir;

std::string base64(const ByteVec& bytes) {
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
  auto img = load_image(dir.write(
      "a.svg", document_with_image("data:image/svg+xml;base64," +
                                   base64(ByteVec(small.begin(), small.end())))));
  ASSERT_TRUE(img.ok()) << img.error();
  const std::uint8_t* p = img->at(2, 2);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace morvane
