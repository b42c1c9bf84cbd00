#pragma once
// The three option-reading rules. A key that is missing or has another JSON type never fails a
// request: it takes the default. Options that are not a JSON object behave as an empty object.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvane {

using Json = nlohmann::json;
using RequestOptions = Json;

// The value under key when options is an object holding it, else nullptr.
const Json* option_value(const Json& options, std::string_view key);

// A JSON number (integer or floating) gives its value as a double; anything else, or a value that
// is not finite, gives the default. The result is clamped to [minimum, maximum].
double number_option(const Json& options, std::string_view key, double fallback, double minimum,
                     double maximum);

// The same rule applied to a value already looked up (nullptr counts as missing).
double number_value(const Json* value, double fallback, double minimum, double maximum);

// JSON true or false gives that value; anything else gives the default.
bool bool_option(const Json& options, std::string_view key, bool fallback);

// JSON text gives the text exactly as sent; anything else gives the default.
std::string text_option(const Json& options, std::string_view key, std::string_view fallback);

// For keys with a short alias: the alias's value when it holds a JSON number, else the key's.
// Returns the JSON value to read (nullptr when neither is a number).
const Json* number_with_alias(const Json& options, std::string_view key, std::string_view alias);

}  // namespace morvane
