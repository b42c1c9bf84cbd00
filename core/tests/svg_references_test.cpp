// References to other documents in CSS text (presentation attributes, style attributes, <style>
// text) never reach the renderer, however they are spelled; local "#id" references stay. Filter
// settings beyond any real need are clamped.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "codecs/load_image.hpp"
#include "css_references.hpp"
#include "image_fixtures.hpp"
#include "svg_filter_limits.hpp"
#include "svg_sanitize.hpp"

namespace morvane {
namespace {

using testing::base64;
using testing::ByteVec;
using testing::pixel;
using testing::TempDir;

TEST(CssReferences, EverySpellingOfAnOutsideUrlIsFound) {
  const char* outside[] = {
      "url(data:image/svg+xml;base64,AAAA#p)",
      "URL(b.svg#p)",
      "url(  'data:x#p'  )",
      "url(\"b.svg#p\")",
      "\\75 rl(data:x)",
      "\\000055RL(data:x)",
      "u\\72l(b.svg)",
      "url(b\\).svg)",
      "url(#a) url(b.svg)",
      "url(#a b)",
      "url(\" #a\")",
      "url()",
      "url(data:x",
      "@import 'b.css'",
      "@IMP\\6frt \"b.css\";",
      "a{b:c}@import url(#x);",
  };
  for (const char* css : outside) EXPECT_TRUE(has_outside_reference(css)) << css;
  const char* local[] = {
      "url(#p)",     "url(  #p  )", "url('#p') red", "URL(\"#p\")",           "\\75rl(#p)",
      "url(\\23 p)", "red",         "'url(data:x)'", "/* url(data:x) */ red", "u/**/rl(data:x)",
  };
  for (const char* css : local) EXPECT_FALSE(has_outside_reference(css)) << css;
}

TEST(CssReferences, OnlyTheDeclarationsAndRulesHoldingOneAreLeftOut) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"fill:url(data:x#p);stroke:red", ";stroke:red"},
      {"fill: url(#p); stroke: url('b.svg#q') blue", "fill: url(#p);"},
      {"a{fill:url(b.svg#p)}b{fill:url(#q)}", "a{}b{fill:url(#q)}"},
      {"@import url(b.css);rect{fill:red}", ";rect{fill:red}"},
      {"@media all{rect{mask:url(data:x)}}", "@media all{rect{}}"},
      {"rect{fill:url(data:x;y) ; stroke:red}", "rect{; stroke:red}"},
      {"rect{fill:green}", "rect{fill:green}"},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_outside_references(c.in), c.out) << c.in;
}

constexpr const char* kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "width=\"4\" height=\"4\">";

// A second document holding a red pattern "p" and text: what a fill="url(data:...#p)" would
// load without the sanitiser's rule.
std::string outside_pattern_url() {
  std::string inner = std::string(kSvgOpen) +
                      "<pattern id=\"p\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
                      "<rect width=\"4\" height=\"4\" fill=\"red\"/><text>secret</text></pattern>"
                      "</svg>";
  return "data:image/svg+xml;base64," + base64(ByteVec(inner.begin(), inner.end())) + "#p";
}

TEST(SvgSanitize, OutsideUrlsLeaveAttributesStyleAndStyleText) {
  const std::string url = outside_pattern_url();
  const std::string docs[] = {
      "<rect width=\"4\" height=\"4\" fill=\"url(" + url + ")\"/>",
      "<rect width=\"4\" height=\"4\" stroke=\"URL('" + url + "')\"/>",
      "<g filter=\"url(b.svg#f)\" mask=\"url(b.svg#m)\" clip-path=\"url(b.svg#c)\"/>",
      std::string("<path marker-start=\"url(b.svg#m)\" marker-mid=\"url(b.svg#m)\" ") +
          "marker-end=\"\\75 rl(b.svg#m)\" marker=\"url(b.svg#m)\"/>",
      "<rect width=\"4\" height=\"4\" style=\"fill: url(" + url + "); stroke: url(b.svg#s)\"/>",
      "<style>rect { fill: url(" + url + ") }</style>",
      "<style><![CDATA[@import 'b.css'; rect { fill: u\\72l(b.svg#p) }]]></style>",
      "<style>rect { fill: u<![CDATA[rl(b.svg#p) }]]></style>",
  };
  for (const auto& body : docs) {
    std::string doc = kSvgOpen + body + "</svg>";
    auto out = sanitize_svg(ByteVec(doc.begin(), doc.end()));
    ASSERT_TRUE(out.ok()) << out.error();
    for (const char* gone : {"data:", "b.svg", "b.css"}) {
      EXPECT_EQ(out->find(gone), std::string::npos) << gone << " in " << *out;
    }
  }
  std::string local =
      std::string(kSvgOpen) +
      "<rect fill=\"url(#p)\" style=\"stroke: url(#q)\"/><style>g{mask:url(#m)}</style></svg>";
  auto kept = sanitize_svg(ByteVec(local.begin(), local.end()));
  ASSERT_TRUE(kept.ok()) << kept.error();
  for (const char* ref : {"fill=\"url(#p)\"", "stroke: url(#q)", "mask:url(#m)"}) {
    EXPECT_NE(kept->find(ref), std::string::npos) << ref << " missing from " << *kept;
  }
}

TEST(SvgSanitize, AnOutsidePatternIsNeverDrawn) {
  TempDir dir;
  const std::string url = outside_pattern_url();
  const std::string bodies[] = {
      "<rect width=\"4\" height=\"4\" fill=\"url(" + url + ") blue\"/>",
      "<rect width=\"4\" height=\"4\" style=\"fill:url(" + url + ") blue\"/>",
      "<style>rect{fill:url(" + url + ") blue}</style><rect width=\"4\" height=\"4\"/>",
  };
  for (const auto& body : bodies) {
    auto img = load_image(dir.write("a.svg", kSvgOpen + body + "</svg>"));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_NE(pixel(*img, 1, 1)[0], 255) << body.substr(0, 60);
  }
  // The same pattern inside the document is drawn.
  auto local = load_image(dir.write(
      "b.svg", std::string(kSvgOpen) +
                   "<pattern id=\"p\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
                   "<rect width=\"4\" height=\"4\" fill=\"red\"/></pattern>"
                   "<rect width=\"4\" height=\"4\" fill=\"url(#p)\"/></svg>"));
  ASSERT_TRUE(local.ok()) << local.error();
  EXPECT_EQ(pixel(*local, 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(SvgFilterLimits, SettingsBeyondTheLimitsAreClamped) {
  const struct {
    const char* element;
    const char* attribute;
    const char* value;
    std::optional<std::string> result;
  } cases[] = {
      {"feTurbulence", "numOctaves", "1000000", "10"},
      {"feTurbulence", "numOctaves", "4", std::nullopt},
      {"feMorphology", "radius", "1e9 3", "5 3"},
      {"feMorphology", "radius", "2,1e400", "2 5"},
      {"feMorphology", "radius", "1e-400", std::nullopt},
      {"feGaussianBlur", "stdDeviation", "inf", "100"},
      {"feDropShadow", "stdDeviation", "+500", "100"},
      {"feGaussianBlur", "stdDeviation", "-3", std::nullopt},
      {"feGaussianBlur", "stdDeviation", "abc", ""},
      {"feGaussianBlur", "stdDeviation", "nan", ""},
      {"feGaussianBlur", "stdDeviation", "  ", ""},
      {"feGaussianBlur", "radius", "1e9", std::nullopt},
      {"rect", "stdDeviation", "1e9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamped_filter_value(c.element, c.attribute, c.value), c.result)
        << c.element << " " << c.attribute << "=" << c.value;
  }
  std::string doc = std::string(kSvgOpen) +
                    "<filter><feTurbulence numOctaves=\"99\"/><feMorphology radius=\"x\"/>"
                    "</filter></svg>";
  auto out = sanitize_svg(ByteVec(doc.begin(), doc.end()));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_NE(out->find("numOctaves=\"10\""), std::string::npos) << *out;
  EXPECT_EQ(out->find("radius"), std::string::npos) << *out;
}

}  // namespace
}  // namespace morvane
