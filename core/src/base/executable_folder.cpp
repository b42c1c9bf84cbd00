#include "base/executable_folder.hpp"

#include <system_error>

#include "base/os_error.hpp"

namespace morvane {

Result<std::filesystem::path> executable_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec));
  return exe.parent_path();
}

}  // namespace morvane
