#include "base/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(SemanticVersion, ParsesAndRefuses) {
  const auto v = parse_semantic_version("1.22.333-beta.1+build-7");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre_release, "beta.1");
  EXPECT_EQ(v->build, "build-7");
  EXPECT_EQ(to_string(*v), "1.22.333-beta.1+build-7");
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-a..b", "-1.2.3",
        "1.2.99999999999999999999", "1.2.3-01", "1.2.3-rc.01", "v1.2.3", "1.2.3 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
  // The refusal quotes a long text shortened.
  EXPECT_EQ(parse_semantic_version(std::string(10000, '1')).error(),
            "Invalid version \"" + std::string(64, '1') + "\u2026\"");
  // Leading zeros are fine in alphanumeric identifiers and in build metadata.
  for (const char* good : {"1.2.3-0a", "1.2.3+01", "1.2.3-x-y.0"}) {
    EXPECT_TRUE(parse_semantic_version(good).ok()) << good;
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version comes strictly before the next one.
  const std::vector<const char*> ascending = {"0.4.0-alpha",
                                              "0.4.0-alpha.1",
                                              "0.4.0-alpha.beta",
                                              "0.4.0-beta",
                                              "0.4.0-beta.2",
                                              "0.4.0-beta.11",
                                              "0.4.0-rc.1",
                                              "0.4.0",
                                              "0.4.1",
                                              "0.10.0",
                                              "1.0.0-0",
                                              "1.0.0-9",
                                              "1.0.0-10",
                                              "1.0.0-A",
                                              "1.0.0-a",
                                              "1.0.0",
                                              "2.0.0",
                                              "10.0.0",
                                              "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = parse_semantic_version(ascending[i]).value();
    const auto b = parse_semantic_version(ascending[i + 1]).value();
    EXPECT_LT(compare_precedence(a, b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_precedence(b, a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata does not count.
  EXPECT_EQ(compare_precedence(parse_semantic_version("1.0.0+a").value(),
                               parse_semantic_version("1.0.0+b").value()),
            0);
}

}  // namespace
}  // namespace morvane
