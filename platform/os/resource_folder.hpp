#pragma once
// The application's resource folder: "resources" beside the running executable.

#include <filesystem>

#include "base/result.hpp"

namespace morvane::os {

// The folder of the running executable (from /proc/self/exe) joined with "resources". Fails,
// with the operating system's error text, only when the executable's path cannot be read.
Result<std::filesystem::path> resource_folder();

// Resolves a relative path against the resource folder (joined unchanged).
Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative);

}  // namespace morvane::os
