#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), padded with "=", no line breaks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace morvane {

// 4 * ceil(n / 3): the length of the text for n bytes.
constexpr std::size_t base64_length(std::size_t n) {
  return (n + 2) / 3 * 4;
}

// Writes exactly base64_length(bytes.size()) characters to out.
void base64_encode_into(std::span<const std::uint8_t> bytes, char* out);

// Makes room in `text` for the base64 of n more bytes and sixteen more characters (the quotes
// that make it a JSON string and the envelope of the bridge's answer around that, both added
// without moving the text to new memory). A large text is given transparent huge pages before
// it is first touched, which makes the one pass over it far cheaper.
void base64_reserve(std::string& text, std::size_t n);

// Appends the text to `text`, making room as base64_reserve does when there is too little.
void base64_append(std::string& text, std::span<const std::uint8_t> bytes);

}  // namespace morvane
