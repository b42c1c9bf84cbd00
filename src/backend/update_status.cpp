#include "backend/update_status.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include "base/json_dump.hpp"

namespace morvane {

namespace {

std::string json_or_null(const std::optional<std::string>& text) {
  return text ? dump_json(nlohmann::json(*text)) : "null";
}

std::string two_digits(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02llu", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string serialize_update_status(const UpdateStatus& status) {
  std::string text = "{\"available\":";
  text += status.available ? "true" : "false";
  text += ",\"currentVersion\":" + json_or_null(status.current_version);
  text += ",\"version\":" + json_or_null(status.version);
  text += ",\"notes\":" + json_or_null(status.notes);
  text += ",\"pubDate\":" + json_or_null(status.pub_date);
  text += ",\"error\":" + json_or_null(status.error);
  text += "}";
  return text;
}

std::string format_release_date(const updater::DateTime& date) {
  char year[32];
  const unsigned long long magnitude = date.year < 0
                                           ? 0ull - static_cast<unsigned long long>(date.year)
                                           : static_cast<unsigned long long>(date.year);
  std::snprintf(year, sizeof year, "%s%04llu", date.year < 0 ? "-" : "", magnitude);

  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(date.nanosecond));
  std::string digits = fraction;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const std::uint64_t offset = static_cast<std::uint64_t>(std::llabs(date.offset_seconds));
  // Appended piece by piece: GCC 12 warns wrongly on `"text" + std::string&&` here.
  std::string text = year;
  for (const std::string& piece :
       {std::string("-"), two_digits(date.month), std::string("-"), two_digits(date.day),
        std::string(" "), std::to_string(date.hour), std::string(":"), two_digits(date.minute),
        std::string(":"), two_digits(date.second), std::string("."), digits,
        std::string(date.offset_seconds < 0 ? " -" : " +"), two_digits(offset / 3600),
        std::string(":"), two_digits(offset / 60 % 60), std::string(":"),
        two_digits(offset % 60)}) {
    text += piece;
  }
  return text;
}

}  // namespace morvane
