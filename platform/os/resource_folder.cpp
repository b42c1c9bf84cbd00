#include "platform/os/resource_folder.hpp"

#include <system_error>

#include "base/os_error.hpp"

namespace morvane::os {

Result<std::filesystem::path> resource_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec));
  return exe.parent_path() / "resources";
}

Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative) {
  auto folder = resource_folder();
  if (!folder) return folder.failure();
  return *folder / relative;
}

}  // namespace morvane::os
