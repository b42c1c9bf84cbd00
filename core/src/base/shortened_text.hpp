#pragma once
// Outside text quoted in a message (a version, a date from a downloaded file) is shortened, so
// that a hostile file cannot make the message as long as itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr std::size_t kQuotedTextLimit = 64;  // bytes kept of a longer text

// The text itself when it has at most `limit` bytes; otherwise its first `limit` bytes, cut back
// to the start of a UTF-8 character so that none is split, followed by an ellipsis.
inline std::string shortened(std::string_view text, std::size_t limit = kQuotedTextLimit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string out(text.substr(0, end));
  out += "\u2026";
  return out;
}

}  // namespace morvane
