// The writer's one output in progress: a held folder, an unnamed file in it, and the link and
// rename that put the file in the output's place.

#include "base/pending_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/fd_write.hpp"
#include "base/os_error.hpp"

namespace morvane {

std::atomic<std::uint64_t> temp_file_counter{0};
OutputWriteHooks output_write_hooks;

namespace {

// How many temporary names are tried when the name taken is already there (a file left by an
// earlier process with the same id).
constexpr int kNameAttempts = 100;

// The unnamed file's entry in this process's file table, through which it is linked into a folder.
std::string proc_fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file can be given a name only through /proc; without it the writer uses named files.
bool can_be_named(int fd) {
  struct stat st;
  return ::stat(proc_fd_path(fd).c_str(), &st) == 0;
}

}  // namespace

std::string next_temp_file_name() {
  const std::uint64_t counter = temp_file_counter.fetch_add(1, std::memory_order_relaxed);
  char name[64];
  std::snprintf(name, sizeof name, ".morvane-%08x-%016llx.tmp", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long long>(counter));
  return name;
}

Result<PendingOutput> PendingOutput::open(const std::filesystem::path& output,
                                          const OutputGuard& guard, mode_t mode) {
  if (output_write_hooks.before_folder_open) output_write_hooks.before_folder_open();
  auto folder = OutputFolder::open(output);
  if (!folder) return folder.failure();
  if (auto checked = folder->check_entry(guard); !checked) return checked.failure();
  PendingOutput pending(std::move(*folder), guard);
  const int dir = pending.folder_.fd();

  if (!output_write_hooks.unnamed_files_unsupported) {
    FileDescriptor file(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file.is_open() && can_be_named(file.get())) {
      pending.file_ = std::move(file);
      return pending;
    }
    // EOPNOTSUPP: a file system without unnamed files; EISDIR: a kernel without them.
    if (!file.is_open() && errno != EOPNOTSUPP && errno != EISDIR) {
      return fail(os_error_text(errno));
    }
  }

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = next_temp_file_name();
    // O_EXCL and O_NOFOLLOW: nothing already at the name, a link included, is ever written.
    FileDescriptor file(
        ::openat(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode));
    if (file.is_open()) {
      pending.file_ = std::move(file);
      pending.temp_name_ = std::move(name);
      return pending;
    }
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : folder_(std::move(other.folder_)),
      guard_(other.guard_),
      file_(std::move(other.file_)),
      temp_name_(std::exchange(other.temp_name_, {})) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this != &other) {
    drop();
    folder_ = std::move(other.folder_);
    guard_ = other.guard_;
    file_ = std::move(other.file_);
    temp_name_ = std::exchange(other.temp_name_, {});
  }
  return *this;
}

PendingOutput::~PendingOutput() {
  drop();
}

void PendingOutput::drop() {
  file_.close();
  if (!temp_name_.empty()) {
    ::unlinkat(folder_.fd(), temp_name_.c_str(), 0);
    temp_name_.clear();
  }
}

Status PendingOutput::write(std::span<const std::uint8_t> bytes) {
  return write_all(file_.get(), bytes);
}

Status PendingOutput::commit() {
  if (!file_.is_open()) return fail(os_error_text(EBADF));
  if (output_write_hooks.before_commit) output_write_hooks.before_commit();
  Status replaced = replace();
  drop();
  return replaced;
}

Status PendingOutput::replace() {
  // What is at the output now, in the folder that is held: the check and the rename below see the
  // same folder whatever happens to its path meanwhile.
  if (auto checked = folder_.check_entry(guard_); !checked) return checked;
  const int dir = folder_.fd();

  if (temp_name_.empty()) {
    // Closing a duplicate makes a network file system send the data and report a failed write now,
    // while the file still has no name. (An interrupted close has still closed the file.)
    FileDescriptor duplicate(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
    if (!duplicate.is_open()) return fail(os_error_text(errno));
    if (const int error = duplicate.close(); error != 0 && error != EINTR) {
      return fail(os_error_text(error));
    }
    // The temporary name exists from here to the rename just after, and nothing runs between the
    // two: a process killed there leaves one complete file under a name of the writer's pattern.
    const std::string self = proc_fd_path(file_.get());
    for (int attempt = 0; temp_name_.empty(); ++attempt) {
      if (attempt == kNameAttempts) return fail(os_error_text(EEXIST));
      std::string name = next_temp_file_name();
      if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_name_ = std::move(name);
      } else if (errno != EEXIST) {
        return fail(os_error_text(errno));
      }
    }
  } else if (const int error = file_.close(); error != 0 && error != EINTR) {
    return fail(os_error_text(error));
  }

  if (::renameat(dir, temp_name_.c_str(), dir, folder_.name().c_str()) != 0) {
    return fail(os_error_text(errno));
  }
  temp_name_.clear();
  return {};
}

}  // namespace morvane
