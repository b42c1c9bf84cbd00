#pragma once
// A navigation target as the shell hands it to navigation hooks: scheme and host in lower case.

#include <optional>
#include <string>

namespace morvane::shell {

// The application-private origin that serves the embedded frontend.
inline constexpr const char* kFrontendScheme = "morvane";
inline constexpr const char* kFrontendHost = "morvane.localhost";
inline constexpr const char* kFrontendOrigin = "morvane://morvane.localhost";

struct ParsedUrl {
  std::string scheme;               // lower case, no ':'
  std::optional<std::string> host;  // lower case; none when the URL has no authority host
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Parses an absolute URL (RFC 3986). Fails (none) on a relative or malformed URL.
std::optional<ParsedUrl> parse_url(const std::string& text);

}  // namespace morvane::shell
