#pragma once
// The update manifest published at the update endpoint, and the release it describes.
//
//   {"version": "0.5.0", "notes": "...", "pub_date": "2026-05-01T09:05:03.25Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<minisign file text>"}}}
//
// `notes` and `pub_date` may be left out (or null); `version` is a semantic version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/semantic_version.hpp"

namespace morvane::updater {

// The platform key of this build's releases in `platforms`.
inline constexpr const char* kPlatformKey = "linux-x86_64";

// A date-time with its UTC offset, as RFC 3339 writes it.
struct DateTime {
  std::int64_t year = 0;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t nanosecond = 0;
  std::int32_t offset_seconds = 0;  // east of UTC
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ('t' or a blank may replace 'T', 'z'
// may replace 'Z'); fraction digits past the ninth are dropped.
Result<DateTime> parse_rfc3339(std::string_view text);

struct Release {
  std::string version;  // the manifest's text
  SemanticVersion parsed_version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::string url;        // the installer's HTTPS address
  std::string signature;  // the whole text of the installer's minisign signature file
};

// Reads the manifest text and answers the release it describes when its version is newer than
// `running` (nothing otherwise). Text that is not a JSON object, a missing or non-semantic
// `version`, keys of the wrong type, and, for a newer release, a missing platform entry or an
// address that is not HTTPS are failures.
Result<std::optional<Release>> read_manifest(std::string_view text, const SemanticVersion& running);

}  // namespace morvane::updater
