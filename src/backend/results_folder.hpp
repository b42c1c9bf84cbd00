#pragma once
// The per-user results folder and the fresh names of results in it:
// <base>/Morvane/results/result-<nanoseconds>-<sequence>.<extension>, the base being LOCALAPPDATA
// when it is set (even empty) and the system temporary folder otherwise.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace morvane {

// The process-wide results sequence; a name takes the value before the increment.
extern std::atomic<std::uint64_t> result_sequence;

// The folder, not created.
std::filesystem::path results_folder();

// Creates the folder with all missing parents (mode 0700), checks that "Morvane" and "results"
// are real folders owned by the running user and writable by nobody else, then names the next
// result with the extension (taken unchanged). A folder that cannot be created gives the
// operating system's error text, an unsafe one a message naming it; neither takes a sequence
// number.
Result<std::filesystem::path> results_path(std::string_view extension);

}  // namespace morvane
