#pragma once
// Whole-file reading into a pixel-style buffer: page-aligned and advised to use huge pages, so a
// large input costs one copy out of the page cache and almost no page faults.

#include <cstdint>
#include <filesystem>

#include "codecs/pixel_buffer.hpp"
#include "lib/result.hpp"

namespace morvane {

// Reads a whole file. Failures give the operating system's error text; more than max_bytes gives
// `too_large` (tested from the open file before reading, and again while reading).
Result<PixelBuffer> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes,
                                    const char* too_large);

}  // namespace morvane
