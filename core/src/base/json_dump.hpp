#pragma once
// The one way a JSON value becomes text for the page or a caller: compact, and each invalid UTF-8
// sequence inside a string written as U+FFFD, so that a file name read from the disk never makes
// the writing throw.

#include <string>

#include <nlohmann/json.hpp>

namespace morvane {

std::string dump_json(const nlohmann::json& value);

// The same for a record whose keys keep the order they were added in.
std::string dump_json(const nlohmann::ordered_json& value);

}  // namespace morvane
