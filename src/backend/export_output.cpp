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

// Copies every byte from `in` to `out`. The kernel copies ranges where it can; a file system that
// cannot falls back to plain reads and writes before anything was copied.
std::error_code copy_bytes(int in, int out) {
  auto errno_code = [] { return std::error_code(errno, std::system_category()); };
  bool copied_any = false;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (copied_any ||
        (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
      return errno_code();
    }
    break;
  }
  for (;;) {
    char buf[1 << 16];
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r == 0) return {};
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno_code();
    }
    for (ssize_t done = 0; done < r;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(r - done));
      if (w >= 0) {
        done += w;
      } else if (errno != EINTR) {
        return errno_code();
      }
    }
  }
}

// Opens `destination` with `flags` and `mode` and copies the source into it. `opened` tells
// whether the destination could be opened at all.
std::error_code copy_into(const std::filesystem::path& source,
                          const std::filesystem::path& destination, int flags, mode_t mode,
                          bool& opened) {
  auto errno_code = [] { return std::error_code(errno, std::system_category()); };
  opened = false;
  FileDescriptor in_file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in_file.is_open()) return errno_code();
  // Non-blocking while opening: a named pipe that nobody reads fails at once instead of holding
  // the main thread; writes block again as usual.
  FileDescriptor out_file(
      ::open(destination.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, mode & 07777));
  if (!out_file.is_open()) return errno_code();
  opened = true;
  const int out = out_file.get();
  ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
  std::error_code result = copy_bytes(in_file.get(), out);
  in_file.close();
  if (int error = out_file.close(); error != 0 && !result) {
    result = std::error_code(error, std::system_category());
  }
  return result;
}

// Replaces the destination with a copy of the source. A regular file (or none) is replaced in
// one rename of a temporary copy beside it, so that a failure half way (a full disk) leaves the
// previous file whole and no partial copy; the new file keeps the previous one's permissions,
// or takes the source's. Anything else there (a named pipe, a device) is written straight, and so
// is an existing file in a folder where no new file may be made.
std::error_code copy_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& destination, mode_t source_mode,
                               const struct stat* existing) {
  bool opened = false;
  if (existing != nullptr && !S_ISREG(existing->st_mode)) {
    return copy_into(source, destination, O_CREAT | O_TRUNC, source_mode, opened);
  }
  const std::filesystem::path temp = temp_output_path(destination);
  std::error_code result = copy_into(source, temp, O_CREAT | O_EXCL | O_NOFOLLOW,
                                     existing ? existing->st_mode : source_mode, opened);
  if (!result && existing != nullptr && ::chmod(temp.c_str(), existing->st_mode & 07777) != 0) {
    result = std::error_code(errno, std::system_category());
  }
  if (!result && ::rename(temp.c_str(), destination.c_str()) != 0) {
    result = std::error_code(errno, std::system_category());
  }
  if (result && opened) ::unlink(temp.c_str());
  if (result && !opened && existing != nullptr &&
      (result.value() == EACCES || result.value() == EPERM)) {
    return copy_into(source, destination, O_CREAT | O_TRUNC, source_mode, opened);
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
  if (auto copied = copy_replacing(canonical_source, canonical_destination, source_stat.st_mode,
                                   exists ? &destination_stat : nullptr)) {
    return fail(io_error_text(copied));
  }
  return {};
}

}  // namespace morvane
