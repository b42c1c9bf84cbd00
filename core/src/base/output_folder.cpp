// The held folder of an output and the check of what its entry holds now.

#include "base/output_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace morvane {

namespace fs = std::filesystem;

namespace {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

Result<OutputFolder> OutputFolder::open(const fs::path& output) {
  const fs::path name = output.filename();
  if (name.empty() || name == "." || name == "..") return fail("Invalid output path");
  const fs::path parent = output.parent_path();
  // O_PATH: a folder that may be written but not listed is still held.
  FileDescriptor folder(
      ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return fail(os_error_text(errno));
  return OutputFolder(std::move(folder), name.native());
}

Status OutputFolder::check_entry(const OutputGuard& guard) const {
  struct stat st;
  if (::fstatat(fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error_text(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (guard.input && ::fstatat(fd(), name_.c_str(), &target, 0) == 0 &&
        identity_of(target) == *guard.input) {
      return fail(kRefuseInput);
    }
    return {};
  }
  if (S_ISDIR(st.st_mode)) return {};
  if (!S_ISREG(st.st_mode)) return fail(kOutputNotRegular);
  if (guard.input && identity_of(st) == *guard.input) return fail(kRefuseInput);
  return {};
}

}  // namespace morvane
