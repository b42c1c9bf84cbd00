#pragma once
// The folder of the running executable, where its helpers and resources are installed beside it.

#include <filesystem>

#include "base/result.hpp"

namespace morvane {

// The folder of /proc/self/exe; the operating system's error text when it cannot be read.
Result<std::filesystem::path> executable_folder();

}  // namespace morvane
