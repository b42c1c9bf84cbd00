#pragma once
// The answer of check_for_update, written field by field in a fixed key order.

#include <optional>
#include <string>

#include "platform/updater/manifest.hpp"

namespace morvane {

struct UpdateStatus {
  bool available = false;
  std::string current_version;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::string> error;
};

// Compact JSON with the keys available, currentVersion, version, notes, pubDate, error, in this
// order; absent values are null.
std::string serialize_update_status(const UpdateStatus& status);

// "YYYY-MM-DD H:MM:SS.F +HH:MM:SS": the hour without a leading zero, the fraction as nanoseconds
// without trailing zeros (at least one digit), the offset's sign "-" when it lies west of UTC.
std::string format_release_date(const updater::DateTime& date);

}  // namespace morvane
