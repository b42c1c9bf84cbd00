#include "platform/updater/installer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "base/fd_write.hpp"
#include "base/os_error.hpp"
#include "base/spawn_setup.hpp"

extern char** environ;

namespace morvane::updater {

namespace {

constexpr const char* kInstallerName = "morvane-installer";

Failure not_started(const std::string& why) {
  return fail("The update installer could not be started: " + why);
}

Status write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return fail(os_error_text(errno));
  Status written = write_all(fd, bytes);
  if (written && ::fchmod(fd, 0700) != 0) written = fail(os_error_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  return written;
}

// Starts the program in a new session with no blocked signals and the default action for the
// signals our process may ignore.
int spawn_detached(const std::filesystem::path& program, const std::string& argument) {
  SpawnSetup setup;
  if (int rc = setup.init_actions(); rc != 0) return rc;
  if (int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0)) {
    return rc;
  }
  int rc =
      setup.init_clean_attributes({SIGPIPE, SIGINT, SIGQUIT, SIGCHLD, SIGHUP}, POSIX_SPAWN_SETSID);
  if (rc != 0) return rc;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = -1;
  // A child started by another thread at this moment may still hold the file open for writing
  // (until its exec closes it); the start is tried again for a short while.
  for (int attempt = 0;; ++attempt) {
    rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
    if (rc != ETXTBSY || attempt == 50) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

Result<std::filesystem::path> launch_installer(std::span<const std::uint8_t> installer,
                                               const std::string& install_mode,
                                               const std::filesystem::path& parent) {
  std::string folder = (parent / "morvane-update-XXXXXX").string();
  if (!::mkdtemp(folder.data())) return not_started(os_error_text(errno));
  if (::chmod(folder.c_str(), 0700) != 0) return not_started(os_error_text(errno));
  const std::filesystem::path program = std::filesystem::path(folder) / kInstallerName;
  if (Status written = write_private_file(program, installer); !written) {
    return not_started(written.error());
  }
  if (int rc = spawn_detached(program, "--install-mode=" + install_mode); rc != 0) {
    return not_started(os_error_text(rc));
  }
  return program;
}

}  // namespace morvane::updater
