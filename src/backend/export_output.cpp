#include "backend/export_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"
#include "base/output_files.hpp"
#include "base/path_nul.hpp"

namespace morvane {

namespace {

// Copies the source's bytes onto the destination, creating or truncating it; the destination keeps
// its own permissions when it exists, else takes the source's.
std::error_code copy_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& destination, mode_t mode) {
  auto errno_code = [] { return std::error_code(errno, std::system_category()); };
  FileDescriptor in_file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in_file.is_open()) return errno_code();
  const int in = in_file.get();
  // Non-blocking while opening: a named pipe that nobody reads fails at once instead of holding
  // the main thread; writes block again as usual.
  FileDescriptor out_file(::open(
      destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, mode & 07777));
  if (!out_file.is_open()) return errno_code();
  const int out = out_file.get();
  ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
  std::error_code result;
  // The kernel copies ranges where it can; a file system that cannot falls back to plain reads
  // and writes before anything was copied.
  bool copied_any = false;
  bool fallback = false;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (!copied_any &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      fallback = true;
    } else {
      result = errno_code();
    }
    break;
  }
  while (fallback && !result) {
    char buf[1 << 16];
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r == 0) break;
    if (r < 0) {
      if (errno != EINTR) result = errno_code();
      continue;
    }
    for (ssize_t done = 0; done < r && !result;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(r - done));
      if (w >= 0) {
        done += w;
      } else if (errno != EINTR) {
        result = errno_code();
      }
    }
  }
  in_file.close();
  if (int error = out_file.close(); error != 0 && !result) {
    result = std::error_code(error, std::system_category());
  }
  return result;
}

}  // namespace

std::string io_error_text(const std::error_code& error) {
  return os_error_text(error);
}

std::filesystem::path join_destination_file_name(const std::filesystem::path& canonical_parent,
                                                 const std::filesystem::path& destination) {
  return canonical_parent / destination.filename();
}

Status export_output(const std::filesystem::path& source, const std::filesystem::path& destination,
                     const std::filesystem::path& input) {
  if (has_nul(source) || has_nul(destination) || has_nul(input)) return fail(kNulInPath);

  // 1-2. The source: canonical, and a regular file.
  std::error_code ec;
  const std::filesystem::path canonical_source = std::filesystem::canonical(source, ec);
  if (ec) return fail(io_error_text(ec));
  struct stat source_stat {};
  if (::stat(canonical_source.c_str(), &source_stat) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(source_stat.st_mode)) return fail("Export source must be a regular file");

  // 3. The destination must be absolute.
  if (!destination.is_absolute()) return fail("Choose an absolute destination path");

  // 4. Canonical destination: the file itself when it exists, else its canonical folder and name.
  std::filesystem::path canonical_destination;
  struct stat destination_stat {};
  const bool exists = ::stat(destination.c_str(), &destination_stat) == 0;
  if (exists) {
    canonical_destination = std::filesystem::canonical(destination, ec);
    if (ec) return fail(io_error_text(ec));
  } else {
    if (!destination.has_relative_path()) return fail("Missing destination directory");
    const std::filesystem::path parent = std::filesystem::canonical(destination.parent_path(), ec);
    if (ec) return fail(io_error_text(ec));
    canonical_destination = join_destination_file_name(parent, destination);
  }

  // 5. Never the input.
  if (auto guarded = check_output_path(input, canonical_destination, false); !guarded) {
    return guarded.failure();
  }

  // 6. The result file itself, by name or through another link to it: nothing to copy (copying a
  // file onto itself would first truncate it).
  if (canonical_source == canonical_destination) return {};
  if (exists && destination_stat.st_dev == source_stat.st_dev &&
      destination_stat.st_ino == source_stat.st_ino) {
    return {};
  }

  // 7. Copy, replacing the destination.
  if (auto copied = copy_replacing(canonical_source, canonical_destination, source_stat.st_mode)) {
    return fail(io_error_text(copied));
  }
  return {};
}

}  // namespace morvane
