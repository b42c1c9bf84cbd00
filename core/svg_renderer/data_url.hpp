#pragma once
// Decoding of "data:" URLs: base64 or percent-encoded payloads, read as the SVG renderer reads
// them.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"

namespace morvane {

// True when `url` starts with "data:" (ASCII case ignored, leading controls and spaces skipped,
// tabs and line breaks ignored).
bool is_data_url(std::string_view url);

// The decoded payload of a data URL, or nullopt when it is malformed.
std::optional<Bytes> decode_data_url(std::string_view url);

// A base64 data URL of the given media type holding `bytes`.
std::string encode_data_url(std::string_view media_type, std::string_view bytes);

}  // namespace morvane
