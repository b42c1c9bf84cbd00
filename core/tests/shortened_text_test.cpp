#include "base/shortened_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(ShortenedText, KeepsShortTextAndCutsLongTextAtACharacterBoundary) {
  const std::string e_acute = "\xC3\xA9";  // two bytes
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"exactly the limit", std::string(64, 'a'), std::string(64, 'a')},
      {"one byte over", std::string(65, 'a'), std::string(64, 'a') + "\u2026"},
      {"ten thousand digits", std::string(10000, '7'), std::string(64, '7') + "\u2026"},
      // The 64th and 65th bytes are one character: it goes whole.
      {"a character across the limit", std::string(63, 'a') + e_acute + "zz",
       std::string(63, 'a') + "\u2026"},
      {"a character just inside", std::string(62, 'a') + e_acute + "zz",
       std::string(62, 'a') + e_acute + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortened(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace morvane
