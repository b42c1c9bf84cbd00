#include "backend/navigation_guard.hpp"

#include <gtest/gtest.h>

#include "platform/shell/url.hpp"

namespace morvane {
namespace {

struct Case {
  const char* url;
  bool allowed;
};

class NavigationGuardTest : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationGuardTest, Verdict) {
  const auto parsed = shell::parse_url(GetParam().url);
  ASSERT_TRUE(parsed.has_value()) << GetParam().url;
  EXPECT_EQ(navigation_guard(*parsed), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NavigationGuardTest,
    ::testing::Values(
        // The frontend, its first load included.
        Case{"morvane://morvane.localhost/index.html", true},
        Case{"morvane://morvane.localhost/assets/index-abc.js?x=1#y", true},
        Case{"MORVANE://morvane.localhost/", true},
        // about: only "blank", query and fragment ignored.
        Case{"about:blank", true}, Case{"about:blank?x=1", true}, Case{"about:blank#top", true},
        Case{"about:", false}, Case{"about:srcdoc", false}, Case{"about:Blank", false},
        Case{"about:blank/", false},
        // http and https: the frontend host with any port, path and query.
        Case{"http://morvane.localhost/", true},
        Case{"https://morvane.localhost:8443/a/b?q=1", true},
        Case{"HTTPS://MORVANE.LOCALHOST/index.html", true},
        Case{"http://user:pw@morvane.localhost/", true}, Case{"https://example.com/", false},
        Case{"http://localhost/", false}, Case{"http://127.0.0.1/", false},
        Case{"http://[::1]/", false}, Case{"https://morvane.localhost.evil.com/", false},
        Case{"https://evil.com/morvane.localhost", false}, Case{"http:///index.html", false},
        // Every other scheme.
        Case{"file:///etc/passwd", false}, Case{"data:text/html,<p>x</p>", false},
        Case{"blob:morvane://morvane.localhost/1234", false}, Case{"javascript:alert(1)", false},
        Case{"ftp://morvane.localhost/", false}, Case{"ws://morvane.localhost/", false},
        Case{"other://morvane.localhost/", false}));

TEST(ParseUrl, RefusesRelativeAndMalformedUrls) {
  for (const char* text : {"", "index.html", "/index.html", "://x", "1http://x/"}) {
    EXPECT_FALSE(shell::parse_url(text).has_value()) << text;
  }
  EXPECT_FALSE(shell::parse_url(std::string("about:blank\0x", 13)).has_value());
}

}  // namespace
}  // namespace morvane
