#include "base/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_error.hpp"

namespace morvane {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

template <class Buffer>
Result<Buffer> read_whole_file_as(const std::filesystem::path& path, std::uint64_t max_bytes,
                                  const char* too_large) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(os_error_text(errno));
  std::uint64_t expected = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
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
    ssize_t n = ::read(file.fd, out.data() + size, out.size() - size);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    size += static_cast<std::size_t>(n);
  }
  if (size > max_bytes) return fail(too_large);
  out.resize(size);
  return out;
}

template Result<Bytes> read_whole_file_as<Bytes>(const std::filesystem::path&, std::uint64_t,
                                                 const char*);
template Result<PixelBuffer> read_whole_file_as<PixelBuffer>(const std::filesystem::path&,
                                                             std::uint64_t, const char*);

}  // namespace morvane
