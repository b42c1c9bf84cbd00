#pragma once
// "Save": copies a result file to the destination the user chose, replacing a file there. The
// destination must be absolute and may never be the input the result was made from.

#include <filesystem>
#include <system_error>

#include "base/result.hpp"

namespace morvane {

Status export_output(const std::filesystem::path& source, const std::filesystem::path& destination,
                     const std::filesystem::path& input);

// The canonical parent folder with the destination's file name appended.
std::filesystem::path join_destination_file_name(const std::filesystem::path& canonical_parent,
                                                 const std::filesystem::path& destination);

// The operating system's error text of a failed call.
std::string io_error_text(const std::error_code& error);

}  // namespace morvane
