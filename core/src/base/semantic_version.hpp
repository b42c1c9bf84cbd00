#pragma once
// Semantic versions (semver.org 2.0.0): parsing, text form and precedence.

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace morvane {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // after '-', empty when none
  std::string build;        // after '+', empty when none
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]": numbers and numeric pre-release identifiers without
// leading zeros, identifiers of [0-9A-Za-z-] and never empty.
Result<SemanticVersion> parse_semantic_version(const std::string& text);
std::string to_string(const SemanticVersion& version);

// Precedence: negative when `a` comes before `b`, 0 when equal, positive after. Build metadata
// does not count; a pre-release comes before its normal version; pre-release identifiers compare
// one by one, numbers by value and below any alphanumeric identifier, alphanumeric ones in ASCII
// order, and a shorter list of equal identifiers comes first.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace morvane
