#include "platform/os/resource_folder.hpp"

#include "base/executable_folder.hpp"

namespace morvane::os {

Result<std::filesystem::path> resource_folder() {
  auto folder = executable_folder();
  if (!folder) return folder.failure();
  return *folder / "resources";
}

Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative) {
  auto folder = resource_folder();
  if (!folder) return folder.failure();
  return *folder / relative;
}

}  // namespace morvane::os
