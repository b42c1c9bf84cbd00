#pragma once
// Starting a verified release's installer: one executable file, written to a fresh private folder
// and started as its own process in a new session.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace morvane::updater {

// Writes `installer` to a new folder (mode 0700) under `parent` as a file of mode 0700, created
// exclusively and never through a link, and starts it in a new session with standard input from
// /dev/null and "--install-mode=<install_mode>" as its one argument. Does not wait for it.
// Answers the installer's path.
Result<std::filesystem::path> launch_installer(std::span<const std::uint8_t> installer,
                                               const std::string& install_mode,
                                               const std::filesystem::path& parent);

}  // namespace morvane::updater
