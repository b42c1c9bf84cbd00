#pragma once
// Reading files to their end: whole into one buffer, or streamed in chunks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>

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

// The same from a file already open and tested by the caller, `expected` bytes long as far as the
// caller knows (the file may still grow or shrink).
template <class Buffer>
Result<Buffer> read_whole_fd_as(int fd, std::uint64_t expected, std::uint64_t max_bytes,
                                const char* too_large);

extern template Result<Bytes> read_whole_file_as<Bytes>(const std::filesystem::path&, std::uint64_t,
                                                        const char*);
extern template Result<PixelBuffer> read_whole_file_as<PixelBuffer>(const std::filesystem::path&,
                                                                    std::uint64_t, const char*);
extern template Result<Bytes> read_whole_fd_as<Bytes>(int, std::uint64_t, std::uint64_t,
                                                      const char*);
extern template Result<PixelBuffer> read_whole_fd_as<PixelBuffer>(int, std::uint64_t, std::uint64_t,
                                                                  const char*);

inline Result<Bytes> read_whole_file(
    const std::filesystem::path& path,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max(),
    const char* too_large = "File too large") {
  return read_whole_file_as<Bytes>(path, max_bytes, too_large);
}

// Reads an open file to its end through `chunk`, which is filled whole each time but the last,
// and hands each filled part to `take`; the file is never held whole. More than max_bytes in all
// fails with `too_large` before that part is handed on.
Status read_in_chunks(int fd, std::span<std::uint8_t> chunk, std::uint64_t max_bytes,
                      const char* too_large,
                      const std::function<void(std::span<const std::uint8_t>)>& take);

}  // namespace morvane
