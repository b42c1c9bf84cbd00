#pragma once
// The output-path guard and the atomic writer shared by every writer of results.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/output_guard.hpp"
#include "base/pending_output.hpp"
#include "base/result.hpp"

namespace morvane {

// Writes the bytes to a fresh file in the output's folder and puts it in the output's place in one
// rename, never over the input the guard names nor over anything but a regular file (or a link,
// which is replaced itself). Makes the output's folders first.
Status write_output_atomic(const std::filesystem::path& output, std::span<const std::uint8_t> bytes,
                           const OutputGuard& guard);

// The first half of write_output_atomic, for a writer that replaces several outputs only once all
// of them are written: makes the output's folders and writes the bytes to a pending file, which
// commit() then puts in the output's place. A pending file dropped uncommitted leaves nothing.
Result<PendingOutput> write_output_temp(const std::filesystem::path& output,
                                        std::span<const std::uint8_t> bytes,
                                        const OutputGuard& guard);

// Renames a file already written at `from` (by a program that writes its own file) over the
// output, through the output's held folder and after the same checks as the writer. On failure
// the file at `from` stays for the caller to remove.
Status move_onto_output(const std::filesystem::path& from, const std::filesystem::path& output,
                        const OutputGuard& guard);

// A temporary path beside the output for a program that writes its own file: the output's folder
// and next_temp_file_name() (which takes the next value of temp_file_counter).
std::filesystem::path temp_output_path(const std::filesystem::path& output);

}  // namespace morvane
