// SVG input: raster size, un-premultiplication, text drawing nothing, references to outside
// files never followed, embedded images left out when compressed or too large, and refusals.

#include "codecs/svg/svg_load.hpp"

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
using testing::pixel;
using testing::TempDir;

bool fully_transparent(const Rgba8Image& img) {
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
    if (img.pixels[i] != 0) return false;
  }
  return true;
}

std::string svg(const std::string& body, const char* size = "width=\"4\" height=\"4\"") {
  return std::string(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") +
         size + ">" + body + "</svg>";
}

Result<Rgba8Image> load_text(const TempDir& dir, const std::string& text,
                             const char* name = "a.svg") {
  return load_image(dir.write(name, text));
}

TEST(SvgLoad, RasterSizeRoundsTheDocumentSize) {
  TempDir dir;
  struct Case {
    const char* size;
    std::uint32_t w, h;
  };
  const Case cases[] = {
      {"width=\"10.5\" height=\"0.2\"", 11, 1}, {"width=\"3.49\" height=\"7\"", 3, 7},
      {"viewBox=\"0 0 20 10\"", 20, 10},        {"width=\"40\" viewBox=\"0 0 20 10\"", 40, 20},
      {"width=\"1in\" height=\"2\"", 96, 2},
  };
  for (const auto& c : cases) {
    auto img = load_text(dir, svg("", c.size));
    ASSERT_TRUE(img.ok()) << c.size << ": " << img.error();
    EXPECT_EQ(img->width, c.w) << c.size;
    EXPECT_EQ(img->height, c.h) << c.size;
  }
  auto huge = load_text(dir, svg("", "width=\"20000\" height=\"10\""));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "Image dimensions exceed safety limits");
}

TEST(SvgLoad, HalfTransparentRedUnpremultiplies) {
  TempDir dir;
  auto img = load_text(dir, svg("<rect x=\"0\" y=\"0\" width=\"2\" height=\"4\" "
                                "fill=\"#ff0000\" fill-opacity=\"0.5\"/>"));
  ASSERT_TRUE(img.ok()) << img.error();
  auto p = pixel(*img, 0, 0);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_NEAR(p[3], 128, 1);  // cairo's own rounding of 0.5 x 255
  EXPECT_EQ(pixel(*img, 3, 3), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(SvgLoad, TextDrawsNothing) {
  TempDir dir;
  auto img = load_text(
      dir, svg("<text x=\"0\" y=\"20\" font-size=\"30\" fill=\"black\">Hello<tspan>there</tspan>"
               "</text>",
               "width=\"64\" height=\"32\""));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_TRUE(fully_transparent(*img));
}

TEST(SvgLoad, ImagesOutsideTheDocumentAreNeverLoaded) {
  TempDir dir;
  ByteVec red(4 * 4 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  auto png = dir.write("red.png", testing::encode_png(red, 4, 4, 4));
  std::string refs[] = {"red.png", png.string(), "file://" + png.string()};
  for (const auto& ref : refs) {
    for (const char* attr : {"href", "xlink:href"}) {
      auto img = load_text(dir, svg("<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" " +
                                    std::string(attr) + "=\"" + ref + "\"/>"));
      ASSERT_TRUE(img.ok()) << ref << ": " << img.error();
      EXPECT_TRUE(fully_transparent(*img)) << attr << "=" << ref;
    }
  }
  // A <use> of an element in another file draws nothing either.
  dir.write("other.svg", svg("<rect id=\"r\" width=\"4\" height=\"4\" fill=\"red\"/>"));
  auto used = load_text(dir, svg("<use href=\"other.svg#r\"/>"));
  ASSERT_TRUE(used.ok()) << used.error();
  EXPECT_TRUE(fully_transparent(*used));

  // The same image embedded as data is drawn.
  auto embedded = load_text(dir, svg("<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" "
                                     "href=\"data:image/png;base64," +
                                     base64(testing::encode_png(red, 4, 4, 4)) + "\"/>"));
  ASSERT_TRUE(embedded.ok()) << embedded.error();
  EXPECT_EQ(pixel(*embedded, 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(SvgSanitize, RemovesTextOutsideReferencesAndRefusedImages) {
  std::string big = base64(testing::png_header_only(100000, 100000));
  std::string small = base64(testing::png_header_only(8, 8));
  std::string doc =
      svg("<text>secret</text><svg:text xmlns:svg=\"http://www.w3.org/2000/svg\">x</svg:text>"
          "<image id=\"ext\" href=\"/etc/passwd\"/>"
          "<image id=\"url\" xlink:href=\"https://example.com/a.png\"/>"
          "<image id=\"big\" href=\"data:image/png;base64," +
          big +
          "\"/>"
          "<image id=\"small\" href=\"data:image/png;base64," +
          small +
          "\"/>"
          "<use id=\"local\" href=\"#small\"/><use id=\"remote\" href=\"b.svg#x\"/>"
          "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"/etc/hosts\" "
          "parse=\"text\"/>");
  auto out = sanitize_svg(ByteVec(doc.begin(), doc.end()));
  ASSERT_TRUE(out.ok()) << out.error();
  for (const char* gone :
       {"secret", "text", "passwd", "example.com", "id=\"big\"", "b.svg", "include", "hosts"}) {
    EXPECT_EQ(out->find(gone), std::string::npos) << gone << " in " << *out;
  }
  for (const char* kept : {"id=\"small\"", "href=\"#small\"", "id=\"remote\""}) {
    EXPECT_NE(out->find(kept), std::string::npos) << kept << " missing from " << *out;
  }
}

TEST(SvgLoad, EmbeddedImagesThatAreCompressedOrTooLargeAreLeftOut) {
  TempDir dir;
  const ByteVec cases[] = {
      testing::png_header_only(100000, 100000),
      testing::png_header_only(16384, 4097),
      {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3},
      {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0},
  };
  for (const auto& bytes : cases) {
    auto img =
        load_text(dir, svg("<rect width=\"1\" height=\"1\" fill=\"blue\"/>"
                           "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64," +
                           base64(bytes) + "\"/>"));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*img, 2, 2)[3], 0);
  }
}

TEST(SvgLoad, ExtensionAndCompressionRules) {
  TempDir dir;
  std::string doc = svg("<rect width=\"4\" height=\"4\" fill=\"lime\"/>");
  for (const char* name : {"image.SVG", "image.Svg"}) {
    auto img = load_text(dir, doc, name);
    ASSERT_TRUE(img.ok()) << name << ": " << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{0, 255, 0, 255}));
  }
  ByteVec gz = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3};
  EXPECT_EQ(load_image(dir.write("image.svg", gz)).error(), "Compressed SVG is not supported");
  EXPECT_EQ(load_image(dir.write("image.svgz", gz)).error(),
            "The file extension svgz was not recognized as an image format");
}

TEST(SvgLoad, BrokenDocumentsGiveAMessage) {
  TempDir dir;
  const std::string docs[] = {
      "", "<svg", "not xml at all", "<html/>", std::string(100000, '<'),
  };
  for (const auto& d : docs) {
    auto r = load_text(dir, d);
    ASSERT_FALSE(r.ok()) << d.substr(0, 20);
    EXPECT_FALSE(r.error().empty());
  }
}

}  // namespace
}  // namespace morvane
