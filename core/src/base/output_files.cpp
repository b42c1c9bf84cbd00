// The atomic writer: the bytes go to a temporary file beside the target, which then replaces the
// target in one rename.

#include "base/output_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"
#include "base/path_nul.hpp"
#include "base/utf8_lossy.hpp"

namespace morvane {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> temp_file_counter{0};

namespace {

// Writes every byte, resuming after short writes and interruptions. Returns 0 or an errno value.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::min(left, MAX_CHUNK));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Creates the temporary file and writes the bytes. Returns 0 or an errno value.
int write_temp_file(const fs::path& temp, std::span<const std::uint8_t> bytes) {
  // O_NOFOLLOW: a link planted at the temporary name is refused rather than written through.
  FileDescriptor file(
      ::open(temp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file.is_open()) return errno;
  int error = write_all(file.get(), bytes);
  // An interrupted close has still closed the file.
  if (const int closed = file.close(); closed != 0 && closed != EINTR && error == 0) {
    error = closed;
  }
  return error;
}

}  // namespace

fs::path temp_output_path(const fs::path& output) {
  const std::uint64_t counter = temp_file_counter.fetch_add(1, std::memory_order_relaxed);
  std::string name = ".";
  name += utf8_lossy(output.filename().native());
  name += '.';
  name += std::to_string(::getpid());
  name += '.';
  name += std::to_string(counter);
  name += ".tmp";
  return output.parent_path() / name;
}

Result<fs::path> write_output_temp(const fs::path& output, std::span<const std::uint8_t> bytes) {
  if (has_nul(output)) return fail(kNulInPath);
  if (const fs::path parent = output.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(os_error_text(ec));
  }
  const fs::path name = output.filename();
  if (name.empty() || name == "." || name == "..") return fail("Invalid output path");

  fs::path temp = temp_output_path(output);
  if (const int error = write_temp_file(temp, bytes); error != 0) {
    ::unlink(temp.c_str());
    return fail(os_error_text(error));
  }
  return temp;
}

Status replace_output(const fs::path& temp, const fs::path& output) {
  if (::rename(temp.c_str(), output.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(error));
  }
  return {};
}

Status write_output_atomic(const fs::path& output, std::span<const std::uint8_t> bytes) {
  auto temp = write_output_temp(output, bytes);
  if (!temp) return temp.failure();
  return replace_output(*temp, output);
}

}  // namespace morvane
