#pragma once

#include <cstdint>
#include <vector>

namespace morvane {

// An encoded file or a file's raw contents.
using Bytes = std::vector<std::uint8_t>;

}  // namespace morvane
