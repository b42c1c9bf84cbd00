#include "svg_filter_limits.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvane {

namespace {

std::optional<double> limit_for(std::string_view element, std::string_view attribute) {
  if (element == "feTurbulence" && attribute == "numOctaves") return kMaxTurbulenceOctaves;
  if (element == "feMorphology" && attribute == "radius") return kMaxMorphologyRadius;
  if ((element == "feGaussianBlur" || element == "feDropShadow") && attribute == "stdDeviation") {
    return kMaxBlurDeviation;
  }
  return std::nullopt;
}

bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

}  // namespace

std::optional<std::string> clamped_filter_value(std::string_view element,
                                                std::string_view attribute,
                                                std::string_view value) {
  auto limit = limit_for(element, attribute);
  if (!limit) return std::nullopt;
  const std::string limit_text = std::to_string(static_cast<long long>(*limit));
  std::string out;
  bool changed = false;
  std::size_t i = 0;
  while (i < value.size()) {
    if (separator(value[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < value.size() && !separator(value[end])) ++end;
    std::string_view token = value.substr(i, end - i);
    std::string_view digits = token.front() == '+' ? token.substr(1) : token;
    if (digits.empty()) return std::string();
    double number = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Out of range is too large unless the number is negative or its exponent is (underflow).
    bool out_of_range = ec == std::errc::result_out_of_range;
    bool too_large = out_of_range && digits.front() != '-' &&
                     digits.find("e-") == std::string_view::npos &&
                     digits.find("E-") == std::string_view::npos;
    if (!out_of_range && (ec != std::errc() || std::isnan(number))) return std::string();
    if (ptr != digits.data() + digits.size()) return std::string();
    if (!out.empty()) out += ' ';
    if (too_large || (!out_of_range && number > *limit)) {
      out += limit_text;
      changed = true;
    } else {
      out.append(token);
    }
    i = end;
  }
  if (out.empty()) return std::string();
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace morvane
