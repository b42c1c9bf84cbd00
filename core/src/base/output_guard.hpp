#pragma once
// The output-path guard. What it saw of the input travels on to the writers, which check it again
// against what really is at the output when they replace it.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace morvane {

inline constexpr const char* kRefuseInput =
    "Refusing to overwrite input. Set overwrite_input:true explicitly.";

// One file whatever its names: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a writer must never replace: the input, absent when the request allows overwriting it.
struct OutputGuard {
  std::optional<FileIdentity> input;
};

// Refuses an output with a ".." component, and an output that is the input file (by lower-cased
// canonical name or by device and inode) unless overwrite_input is set. Answers the input's
// identity for the writer.
Result<OutputGuard> check_output_path(const std::filesystem::path& input,
                                      const std::filesystem::path& output, bool overwrite_input);

}  // namespace morvane
