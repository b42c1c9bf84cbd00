#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>

#include "lib/bytes.hpp"
#include "lib/result.hpp"

namespace morvane {

// Reads a whole file. Failures give the operating system's error text; a file longer than
// max_bytes gives `too_large` as the Message (checked from the open file before reading).
Result<Bytes> read_whole_file(const std::filesystem::path& path,
                              std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max(),
                              const char* too_large = "File too large");

}  // namespace morvane
