#include "base/options.hpp"

#include <cmath>

namespace morvane {

const Json* option_value(const Json& options, std::string_view key) {
  if (!options.is_object()) return nullptr;
  auto it = options.find(key);
  if (it == options.end()) return nullptr;
  return &*it;
}

double number_option(const Json& options, std::string_view key, double fallback, double minimum,
                     double maximum) {
  return number_value(option_value(options, key), fallback, minimum, maximum);
}

double number_value(const Json* j, double fallback, double minimum, double maximum) {
  double v = fallback;
  if (j && j->is_number()) {
    double d = j->get<double>();
    if (std::isfinite(d)) v = d;
  }
  if (v < minimum) return minimum;
  if (v > maximum) return maximum;
  return v;
}

bool bool_option(const Json& options, std::string_view key, bool fallback) {
  const Json* j = option_value(options, key);
  return j && j->is_boolean() ? j->get<bool>() : fallback;
}

std::string text_option(const Json& options, std::string_view key, std::string_view fallback) {
  const Json* j = option_value(options, key);
  return j && j->is_string() ? j->get<std::string>() : std::string(fallback);
}

const Json* number_with_alias(const Json& options, std::string_view key, std::string_view alias) {
  if (const Json* a = option_value(options, alias); a && a->is_number()) return a;
  if (const Json* k = option_value(options, key); k && k->is_number()) return k;
  return nullptr;
}

}  // namespace morvane
