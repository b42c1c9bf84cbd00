#include "base/semantic_version.hpp"

#include <charconv>
#include <string_view>

#include "base/shortened_text.hpp"

namespace morvane {

namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers, none empty; numeric ones in a pre-release have no leading zero.
bool valid_identifiers(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (pre_release && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

int sign(int value) {
  return (value > 0) - (value < 0);
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = is_digits(a);
  const bool b_number = is_digits(b);
  if (a_number && b_number) {
    // Without leading zeros, a longer number is the greater one.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
  }
  if (a_number != b_number) return a_number ? -1 : 1;
  return sign(a.compare(b));
}

int compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  while (true) {
    const std::size_t a_dot = a.find('.');
    const std::size_t b_dot = b.find('.');
    if (int c = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot))) return c;
    const bool a_more = a_dot != std::string_view::npos;
    const bool b_more = b_dot != std::string_view::npos;
    if (!a_more || !b_more) return a_more == b_more ? 0 : (a_more ? 1 : -1);
    a = a.substr(a_dot + 1);
    b = b.substr(b_dot + 1);
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(const std::string& text) {
  const Failure invalid = fail("Invalid version \"" + shortened(text) + "\"");
  std::string_view rest = text;
  SemanticVersion version;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return invalid;
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return invalid;
    rest = rest.substr(0, dash);
  }
  const auto dot1 = rest.find('.');
  if (dot1 == std::string_view::npos) return invalid;
  const auto dot2 = rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return invalid;
  if (!parse_number(rest.substr(0, dot1), version.major) ||
      !parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), version.minor) ||
      !parse_number(rest.substr(dot2 + 1), version.patch)) {
    return invalid;
  }
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace morvane
