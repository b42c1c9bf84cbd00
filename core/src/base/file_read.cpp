#include "base/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"

namespace morvane {

namespace {

// Reads into buf until it is full or the file ends; the count read, or the error text.
Result<std::size_t> read_full(int fd, std::uint8_t* buf, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    ssize_t n = ::read(fd, buf + filled, capacity - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return fail(os_error_text(errno));
    }
  }
  return filled;
}

}  // namespace

template <class Buffer>
Result<Buffer> read_whole_fd_as(int fd, std::uint64_t expected, std::uint64_t max_bytes,
                                const char* too_large) {
  if (expected > max_bytes) return fail(too_large);
  // Room for the announced size and one byte more, which tells a file that grew.
  Buffer out;
  out.resize(static_cast<std::size_t>(expected) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == out.size()) {
      if (out.size() > max_bytes) return fail(too_large);
      out.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(out.size() * 2 + 65536, max_bytes + 1)));
    }
    auto n = read_full(fd, out.data() + size, out.size() - size);
    if (!n) return n.failure();
    size += *n;
    if (size < out.size()) break;  // the file ended
  }
  if (size > max_bytes) return fail(too_large);
  out.resize(size);
  return out;
}

template <class Buffer>
Result<Buffer> read_whole_file_as(const std::filesystem::path& path, std::uint64_t max_bytes,
                                  const char* too_large) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
  std::uint64_t expected = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return read_whole_fd_as<Buffer>(file.get(), expected, max_bytes, too_large);
}

Status read_in_chunks(int fd, std::span<std::uint8_t> chunk, std::uint64_t max_bytes,
                      const char* too_large,
                      const std::function<void(std::span<const std::uint8_t>)>& take) {
  std::uint64_t total = 0;
  for (;;) {
    auto n = read_full(fd, chunk.data(), chunk.size());
    if (!n) return n.failure();
    total += *n;
    if (total > max_bytes) return fail(too_large);
    if (*n > 0) take(chunk.first(*n));
    if (*n < chunk.size()) return {};
  }
}

template Result<Bytes> read_whole_file_as<Bytes>(const std::filesystem::path&, std::uint64_t,
                                                 const char*);
template Result<PixelBuffer> read_whole_file_as<PixelBuffer>(const std::filesystem::path&,
                                                             std::uint64_t, const char*);
template Result<Bytes> read_whole_fd_as<Bytes>(int, std::uint64_t, std::uint64_t, const char*);
template Result<PixelBuffer> read_whole_fd_as<PixelBuffer>(int, std::uint64_t, std::uint64_t,
                                                           const char*);

}  // namespace morvane
