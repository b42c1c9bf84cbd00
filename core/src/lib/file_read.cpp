#include "lib/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace morvane {

Result<Bytes> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                              const char* too_large) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(os_error_text(e));
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(too_large);
  }
  Bytes out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    // Read straight into the reserved storage when there is room, else through the chunk.
    ssize_t n;
    if (out.capacity() > out.size()) {
      std::size_t old = out.size();
      std::size_t room = out.capacity() - old;
      out.resize(out.capacity());
      n = ::read(fd, out.data() + old, room);
      out.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
    } else {
      n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) {
        if (out.size() + static_cast<std::uint64_t>(n) > max_bytes) {
          ::close(fd);
          return fail(too_large);
        }
        out.insert(out.end(), chunk, chunk + n);
      }
    }
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace morvane
