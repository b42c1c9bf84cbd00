#pragma once
// Reading bytes that should be UTF-8 (file names, above all) without ever failing: each invalid
// sequence becomes U+FFFD, one replacement per maximal invalid subpart (the Unicode standard's
// recommended practice).

#include <string>
#include <string_view>

namespace morvane {

// The code points of the bytes, invalid sequences replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// The UTF-8 form of code points (every value is taken to be a valid scalar value).
std::string encode_utf8(std::u32string_view code_points);

// The bytes as valid UTF-8: unchanged when already valid, else with U+FFFD in place of each
// invalid sequence.
std::string utf8_lossy(std::string_view bytes);

}  // namespace morvane
