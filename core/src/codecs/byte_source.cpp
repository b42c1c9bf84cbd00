#include "codecs/byte_source.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/os_error.hpp"

namespace morvane {

Result<Bytes> ByteSource::read_up_to(std::uint64_t offset, std::size_t count) {
  Bytes out(count);
  auto got = read_at(offset, out);
  if (!got) return got.failure();
  out.resize(*got);
  return out;
}

Result<std::size_t> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  // An empty read may come with no buffer at all, which memcpy must never see.
  if (out.empty() || offset >= data_.size()) return std::size_t{0};
  std::size_t n = std::min<std::size_t>(out.size(), data_.size() - offset);
  std::memcpy(out.data(), data_.data() + offset, n);
  return n;
}

Result<std::size_t> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace morvane
