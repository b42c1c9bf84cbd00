#pragma once
// Decoding of "data:" URLs (RFC 2397): base64 or percent-encoded payloads.

#include <optional>
#include <string_view>

#include "lib/bytes.hpp"

namespace morvane {

// True when `url` starts with "data:" (ASCII case ignored, leading spaces skipped).
bool is_data_url(std::string_view url);

// The decoded payload of a data URL, or nullopt when it is malformed.
std::optional<Bytes> decode_data_url(std::string_view url);

}  // namespace morvane
