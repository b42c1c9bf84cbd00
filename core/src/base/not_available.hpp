#pragma once
// The answer of a tool that this build does not carry yet: an error, never a made-up result.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace morvane {

inline Failure tool_not_available(std::string_view tool) {
  return fail("The tool " + std::string(tool) + " is not available in this build");
}

}  // namespace morvane
