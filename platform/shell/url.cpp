#include "platform/shell/url.hpp"

#include <glib.h>

#include <memory>

#include "base/ascii_case.hpp"

namespace morvane::shell {

namespace {

std::string lower(const char* text) {
  return ascii_lowercase(text ? text : "");
}

}  // namespace

std::optional<ParsedUrl> parse_url(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  if (!uri) return std::nullopt;
  ParsedUrl url;
  url.scheme = lower(g_uri_get_scheme(uri.get()));
  if (const char* host = g_uri_get_host(uri.get()); host != nullptr && *host != '\0') {
    url.host = lower(host);
  }
  if (const int port = g_uri_get_port(uri.get()); port >= 0) url.port = port;
  url.path = g_uri_get_path(uri.get());
  if (const char* q = g_uri_get_query(uri.get())) url.query = q;
  if (const char* f = g_uri_get_fragment(uri.get())) url.fragment = f;
  return url;
}

}  // namespace morvane::shell
