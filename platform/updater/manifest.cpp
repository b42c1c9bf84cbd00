#include "platform/updater/manifest.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "base/ascii_case.hpp"
#include "base/shortened_text.hpp"

namespace morvane::updater {

namespace {

using Json = nlohmann::json;

Failure invalid_manifest(const std::string& why) {
  return fail("Invalid update manifest: " + why);
}

bool digits(std::string_view text, std::size_t at, std::size_t count, std::uint64_t& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// An optional text key: absent or null gives nothing; any other type is a failure.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return invalid_manifest(std::string("`") + key + "` is not text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return invalid_manifest(where + "has no text `" + key + "`");
  }
  return it->get<std::string>();
}

bool https_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  return ascii_equal_ignoring_case(url.substr(0, kScheme.size()), kScheme);
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  std::string message = "\"";
  message += shortened(text);
  message += "\" is not an RFC 3339 date-time";
  const Failure invalid = fail(message);
  std::uint64_t year, month, day, hour, minute, second;
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return invalid;
  }
  DateTime date;
  date.year = static_cast<std::int64_t>(year);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(date.year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return invalid;
  }
  date.month = static_cast<unsigned>(month);
  date.day = static_cast<unsigned>(day);
  date.hour = static_cast<unsigned>(hour);
  date.minute = static_cast<unsigned>(minute);
  date.second = static_cast<unsigned>(second);
  std::size_t at = 19;
  if (text[at] == '.') {
    ++at;
    const std::size_t start = at;
    std::uint32_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      date.nanosecond += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return invalid;
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    return at + 1 == text.size() ? Result<DateTime>(date) : invalid;
  }
  std::uint64_t offset_hour, offset_minute;
  if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') ||
      !digits(text, at + 1, 2, offset_hour) || text[at + 3] != ':' ||
      !digits(text, at + 4, 2, offset_minute) || offset_hour > 23 || offset_minute > 59) {
    return invalid;
  }
  const auto offset = static_cast<std::int32_t>(offset_hour * 3600 + offset_minute * 60);
  date.offset_seconds = text[at] == '-' ? -offset : offset;
  return date;
}

Result<std::optional<Release>> read_manifest(std::string_view text,
                                             const SemanticVersion& running) {
  Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded()) return invalid_manifest("not JSON");
  if (!manifest.is_object()) return invalid_manifest("not a JSON object");

  Release release;
  auto version = required_text(manifest, "version", "");
  if (!version) return version.failure();
  release.version = std::move(version).value();
  auto parsed = parse_semantic_version(release.version);
  if (!parsed) {
    return invalid_manifest("`version` \"" + shortened(release.version) +
                            "\" is not a semantic version");
  }
  release.parsed_version = std::move(parsed).value();

  auto notes = optional_text(manifest, "notes");
  if (!notes) return notes.failure();
  release.notes = std::move(notes).value();
  auto date_text = optional_text(manifest, "pub_date");
  if (!date_text) return date_text.failure();
  if (date_text.value()) {
    auto date = parse_rfc3339(*date_text.value());
    if (!date) return invalid_manifest("`pub_date` " + date.error());
    release.pub_date = date.value();
  }

  if (compare_precedence(release.parsed_version, running) <= 0) {
    return std::optional<Release>();
  }

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return invalid_manifest("`platforms` is not an object");
  }
  const auto entry = platforms->find(kPlatformKey);
  if (entry == platforms->end() || !entry->is_object()) {
    return invalid_manifest(std::string("no release for ") + kPlatformKey);
  }
  const std::string where = std::string("the ") + kPlatformKey + " release ";
  auto url = required_text(*entry, "url", where);
  if (!url) return url.failure();
  if (!https_address(url.value())) {
    return invalid_manifest(where + "address is not an HTTPS address");
  }
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return signature.failure();
  release.url = std::move(url).value();
  release.signature = std::move(signature).value();
  return std::optional<Release>(std::move(release));
}

}  // namespace morvane::updater
