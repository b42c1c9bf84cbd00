// Data URLs are read the way the SVG renderer reads them (the URL and fetch rules for "data:"):
// leading and trailing control characters and spaces are trimmed, tabs and line breaks are
// ignored anywhere, the header ends at the first comma, the body ends at a "#", a "%" that does
// not start a valid escape stays as it is, and ";base64" may have spaces before "base64" and
// after the header. The loader relies on this: an embedded image that the renderer would draw
// must be one that the loader can size.

#include "data_url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/ascii_case.hpp"
#include "base/base64.hpp"

namespace morvane {

namespace {

// Ignored anywhere in a URL.
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

bool is_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::array<std::int8_t, 256> make_base64_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  t[static_cast<unsigned char>('-')] = 62;  // URL-safe alphabet
  t[static_cast<unsigned char>('_')] = 63;
  return t;
}

constexpr auto kBase64 = make_base64_table();

// The text after "data:" with trailing controls and spaces trimmed, or nullopt when `url` is not
// a data URL.
std::optional<std::string_view> after_scheme(std::string_view url) {
  while (!url.empty() && is_control_or_space(url.front())) url.remove_prefix(1);
  constexpr std::string_view kScheme = "data:";
  std::size_t at = 0;
  for (char expected : kScheme) {
    while (at < url.size() && is_tab_or_newline(url[at])) ++at;
    if (at == url.size() || ascii_lower(url[at]) != expected) return std::nullopt;
    ++at;
  }
  url.remove_prefix(at);
  while (!url.empty() && is_control_or_space(url.back())) url.remove_suffix(1);
  return url;
}

// True when the header (the text before the comma) ends in ";base64": letter case ignored,
// spaces allowed between ";" and "base64" and around the header, tabs and line breaks ignored.
bool header_says_base64(std::string_view header) {
  std::string kept;
  for (char c : header) {
    if (!is_tab_or_newline(c)) kept += c;
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  constexpr std::string_view kSuffix = "base64";
  if (kept.size() < kSuffix.size()) return false;
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    if (ascii_lower(kept[kept.size() - kSuffix.size() + i]) != kSuffix[i]) return false;
  }
  std::size_t end = kept.size() - kSuffix.size();
  while (end > 0 && kept[end - 1] == ' ') --end;
  return end > 0 && kept[end - 1] == ';';
}

// Percent-decodes the body up to its fragment ("#"), skipping tabs and line breaks; a "%" not
// followed by two hexadecimal digits is kept as it is.
std::string percent_decode(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '#') break;
    if (is_tab_or_newline(c)) continue;
    if (c == '%' && i + 2 < body.size() && hex_value(body[i + 1]) >= 0 &&
        hex_value(body[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(body[i + 1]) * 16 + hex_value(body[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool is_data_url(std::string_view url) {
  return after_scheme(url).has_value();
}

std::optional<Bytes> decode_data_url(std::string_view url) {
  const auto rest = after_scheme(url);
  if (!rest) return std::nullopt;
  std::size_t comma = std::string_view::npos;
  for (std::size_t i = 0; i < rest->size(); ++i) {
    if ((*rest)[i] == '#') break;
    if ((*rest)[i] == ',') {
      comma = i;
      break;
    }
  }
  if (comma == std::string_view::npos) return std::nullopt;
  const bool base64 = header_says_base64(rest->substr(0, comma));
  const std::string text = percent_decode(rest->substr(comma + 1));
  if (!base64) return Bytes(text.begin(), text.end());

  // Lenient on purpose: padding and URL-safe letters are accepted anywhere, so that whatever the
  // renderer decodes, this decodes to the same bytes.
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (is_space(c) || c == '=') continue;
    std::int8_t v = kBase64[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string encode_data_url(std::string_view media_type, std::string_view bytes) {
  std::string out = "data:";
  out += media_type;
  out += ";base64,";
  base64_append(out, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return out;
}

}  // namespace morvane
