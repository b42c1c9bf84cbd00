#include "backend/export_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"
#include "base/output_guard.hpp"
#include "base/path_nul.hpp"
#include "base/pending_output.hpp"

namespace morvane {

namespace {

constexpr const char* kDestinationNotRegular = "Export destination must be a regular file";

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

bool is_permission_refusal(const Failure& failure) {
  return failure.message == os_error_text(EACCES) || failure.message == os_error_text(EPERM);
}

// Writes the source straight into the existing destination. What was opened is checked before
// anything changes: a regular file, and not the input.
Status copy_straight(int in, const std::filesystem::path& destination, const OutputGuard& guard) {
  // O_NONBLOCK: a named pipe put there meanwhile fails at once instead of holding the main thread.
  FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!out.is_open()) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(out.get(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(kDestinationNotRegular);
  if (guard.input && FileIdentity{st.st_dev, st.st_ino} == *guard.input) {
    return fail(kRefuseInput);
  }
  if (::ftruncate(out.get(), 0) != 0) return fail(os_error_text(errno));
  std::error_code result = copy_bytes(in, out.get());
  if (int error = out.close(); error != 0 && !result) {
    result = std::error_code(error, std::system_category());
  }
  if (result) return fail(io_error_text(result));
  return {};
}

// Replaces the destination with a copy of the source. The copy goes to a pending file in the
// destination's folder, held open from here on, which takes the destination's place in one rename:
// a failure half way (a full disk) leaves the previous file whole and no partial copy. The new file
// keeps the previous one's permissions, or takes the source's. An existing file in a folder where
// no new file may be made is written straight.
Status copy_replacing(const std::filesystem::path& source, const std::filesystem::path& destination,
                      mode_t source_mode, const struct stat* existing, const OutputGuard& guard) {
  FileDescriptor in_file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in_file.is_open()) return fail(os_error_text(errno));
  const mode_t mode = (existing ? existing->st_mode : source_mode) & 07777;
  auto pending = PendingOutput::open(destination, guard, mode);
  if (!pending) {
    if (existing != nullptr && is_permission_refusal(pending.failure())) {
      return copy_straight(in_file.get(), destination, guard);
    }
    return pending.failure();
  }
  // The mode given at creation loses the umask's bits; the previous file's are kept whole.
  if (existing != nullptr && ::fchmod(pending->fd(), mode) != 0) {
    return fail(os_error_text(errno));
  }
  if (std::error_code copied = copy_bytes(in_file.get(), pending->fd())) {
    return fail(io_error_text(copied));
  }
  return pending->commit();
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
  auto guarded = check_output_path(input, canonical_destination, false);
  if (!guarded) return guarded.failure();

  // 6. The result file itself, by name or through another link to it: nothing to copy (copying a
  // file onto itself would first truncate it).
  if (canonical_source == canonical_destination) return {};
  if (exists && destination_stat.st_dev == source_stat.st_dev &&
      destination_stat.st_ino == source_stat.st_ino) {
    return {};
  }

  // 7. Copy, replacing the destination: only a regular file is replaced (a folder there makes the
  // rename fail with the system's text). A named pipe could hold the main thread for as long as its
  // reader pleases, and a device would be written into.
  if (exists && !S_ISREG(destination_stat.st_mode) && !S_ISDIR(destination_stat.st_mode)) {
    return fail(kDestinationNotRegular);
  }
  return copy_replacing(canonical_source, canonical_destination, source_stat.st_mode,
                        exists ? &destination_stat : nullptr, *guarded);
}

}  // namespace morvane
