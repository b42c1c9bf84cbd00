#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>

#include "base/bytes.hpp"
#include "base/pixel_buffer.hpp"
#include "base/result.hpp"

namespace morvane {

// Reads a whole file into a Buffer (Bytes, or a PixelBuffer for large inputs: page-aligned and
// huge-page advised, so a big file costs one copy out of the page cache and few page faults).
// Failures give the operating system's error text; more than max_bytes gives `too_large` (tested
// from the open file before reading, and again while reading, for a file that grows).
template <class Buffer>
Result<Buffer> read_whole_file_as(const std::filesystem::path& path, std::uint64_t max_bytes,
                                  const char* too_large);

extern template Result<Bytes> read_whole_file_as<Bytes>(const std::filesystem::path&, std::uint64_t,
                                                        const char*);
extern template Result<PixelBuffer> read_whole_file_as<PixelBuffer>(const std::filesystem::path&,
                                                                    std::uint64_t, const char*);

inline Result<Bytes> read_whole_file(
    const std::filesystem::path& path,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max(),
    const char* too_large = "File too large") {
  return read_whole_file_as<Bytes>(path, max_bytes, too_large);
}

}  // namespace morvane
