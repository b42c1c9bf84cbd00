#pragma once
// The output-path guard and the atomic writer shared by every writer of results.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace morvane {

// Refuses an output with a ".." component, and an output that is the input file (by lower-cased
// canonical name or by device and inode) unless overwrite_input is set.
Status check_output_path(const std::filesystem::path& input, const std::filesystem::path& output,
                         bool overwrite_input);

// Writes the bytes to ".<name>.<pid>.<counter>.tmp" beside the output and renames it over the
// output.
Status write_output_atomic(const std::filesystem::path& output,
                           std::span<const std::uint8_t> bytes);

// The two halves of write_output_atomic, for a writer that replaces several outputs only once
// all of them are written. write_output_temp makes the output's folders and writes the bytes to
// a fresh temporary file beside it (removed again on failure) and returns its path;
// replace_output renames it over the output, removing it when the rename fails. A caller that
// gives up between the two removes the temporary file itself.
Result<std::filesystem::path> write_output_temp(const std::filesystem::path& output,
                                                std::span<const std::uint8_t> bytes);
Status replace_output(const std::filesystem::path& temp, const std::filesystem::path& output);

// The temporary file beside the output: ".<name>.<pid>.<counter>.tmp", with U+FFFD in place of
// any invalid UTF-8 in the name. Takes the next value of temp_file_counter.
std::filesystem::path temp_output_path(const std::filesystem::path& output);

// The process-wide counter of temporary names (value before the increment goes into the name).
extern std::atomic<std::uint64_t> temp_file_counter;

}  // namespace morvane
