#pragma once
// A folder whose disk is nearly full: a tmpfs of `disk_bytes` mounted there when the test may
// mount one (as root), else this process's own file-size limit of `file_bytes` (RLIMIT_FSIZE with
// SIGXFSZ ignored, so that a write past it fails with EFBIG instead of ending the process). A
// write that does not fit fails with the operating system's error text `full_text()`. Files for
// the test are written there after construction (a mount hides what was there before).

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace morvane::testing {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, std::size_t disk_bytes, std::size_t file_bytes)
      : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(disk_bytes) + ",mode=0755";
    mounted_ =
        ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (mounted_) return;
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    struct rlimit limit = old_limit_;
    limit.rlim_cur = file_bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
    } else {
      ::setrlimit(RLIMIT_FSIZE, &old_limit_);
      ::signal(SIGXFSZ, old_handler_);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::string full_text() const {
    return mounted_ ? "No space left on device (os error 28)" : "File too large (os error 27)";
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  struct rlimit old_limit_ {};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace morvane::testing
