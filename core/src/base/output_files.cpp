// The atomic writer: the bytes go to a fresh file in the output's folder, which then replaces the
// output in one rename.

#include "base/output_files.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.hpp"
#include "base/output_folder.hpp"
#include "base/path_nul.hpp"

namespace morvane {

namespace fs = std::filesystem;

fs::path temp_output_path(const fs::path& output) {
  return output.parent_path() / next_temp_file_name();
}

Result<PendingOutput> write_output_temp(const fs::path& output, std::span<const std::uint8_t> bytes,
                                        const OutputGuard& guard) {
  if (has_nul(output)) return fail(kNulInPath);
  if (const fs::path parent = output.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(os_error_text(ec));
  }
  auto pending = PendingOutput::open(output, guard);
  if (!pending) return pending.failure();
  if (auto written = pending->write(bytes); !written) return written.failure();
  return pending;
}

Status write_output_atomic(const fs::path& output, std::span<const std::uint8_t> bytes,
                           const OutputGuard& guard) {
  auto pending = write_output_temp(output, bytes, guard);
  if (!pending) return pending.failure();
  return pending->commit();
}

Status move_onto_output(const fs::path& from, const fs::path& output, const OutputGuard& guard) {
  if (has_nul(from) || has_nul(output)) return fail(kNulInPath);
  auto folder = OutputFolder::open(output);
  if (!folder) return folder.failure();
  if (auto checked = folder->check_entry(guard); !checked) return checked;
  if (::renameat(AT_FDCWD, from.c_str(), folder->fd(), folder->name().c_str()) != 0) {
    return fail(os_error_text(errno));
  }
  return {};
}

}  // namespace morvane
