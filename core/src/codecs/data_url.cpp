#include "codecs/data_url.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace morvane {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim_front(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::array<std::int8_t, 256> make_base64_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  t[static_cast<unsigned char>('-')] = 62;  // URL-safe alphabet
  t[static_cast<unsigned char>('_')] = 63;
  return t;
}

constexpr auto kBase64 = make_base64_table();

// Percent-decodes `s` (used before base64 decoding and for plain payloads).
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool is_data_url(std::string_view url) {
  url = trim_front(url);
  constexpr std::string_view prefix = "data:";
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(url[i]) != prefix[i]) return false;
  }
  return true;
}

std::optional<Bytes> decode_data_url(std::string_view url) {
  if (!is_data_url(url)) return std::nullopt;
  url = trim_front(url).substr(5);
  std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view meta = url.substr(0, comma);
  std::string_view payload = url.substr(comma + 1);
  bool base64 = false;
  if (meta.size() >= 7) {
    std::string_view tail = meta.substr(meta.size() - 7);
    base64 = tail.size() == 7 && lower(tail[0]) == ';' && lower(tail[1]) == 'b' &&
             lower(tail[2]) == 'a' && lower(tail[3]) == 's' && lower(tail[4]) == 'e' &&
             tail[5] == '6' && tail[6] == '4';
  }
  auto text = percent_decode(payload);
  if (!text) return std::nullopt;
  if (!base64) return Bytes(text->begin(), text->end());

  Bytes out;
  out.reserve(text->size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : *text) {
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

}  // namespace morvane
