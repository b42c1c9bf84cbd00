#pragma once
// One output being replaced. The output's folder is opened once and held; the bytes go into an
// unnamed file in that folder (O_TMPFILE), so a process killed while writing leaves nothing behind;
// commit() checks what is at the output now, gives the file a short temporary name and renames it
// over the output, both through the held folder. The temporary name exists only between that link
// and the rename. Where the file system has no unnamed files the file is made under the temporary
// name from the start.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/file_descriptor.hpp"
#include "base/output_folder.hpp"
#include "base/output_guard.hpp"
#include "base/result.hpp"

namespace morvane {

// The process-wide counter of temporary names (the value before the increment goes into the name).
extern std::atomic<std::uint64_t> temp_file_counter;

// The next temporary file name: ".morvane-<pid>-<counter>.tmp", the process id as 8 and the
// counter as 16 lower-case hexadecimal digits, so 38 bytes whatever the output is called. Takes the
// next value of temp_file_counter.
std::string next_temp_file_name();

// Points where a test may act during a write, and a switch that makes the writer take its way for
// file systems without unnamed files. Empty and off in the program.
struct OutputWriteHooks {
  std::function<void()> before_folder_open;  // the guard passed, the folder not yet resolved
  std::function<void()> before_commit;       // the bytes written, the output not yet checked
  bool unnamed_files_unsupported = false;
};
extern OutputWriteHooks output_write_hooks;

class PendingOutput {
 public:
  // Opens the output's folder (it must exist) and a fresh file in it made with `mode` (less the
  // umask). An output that check_entry refuses is refused here already.
  static Result<PendingOutput> open(const std::filesystem::path& output, const OutputGuard& guard,
                                    mode_t mode = 0666);

  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  // An output not committed is dropped: an unnamed file simply goes, a named one is removed.
  ~PendingOutput();

  // The file to write into.
  int fd() const { return file_.get(); }
  // Writes every byte, resuming after short writes and interruptions.
  Status write(std::span<const std::uint8_t> bytes);
  // Replaces the output with the file written. On failure the output is as it was and no
  // temporary file remains; either way the file is no longer pending.
  Status commit();

 private:
  PendingOutput(OutputFolder folder, const OutputGuard& guard)
      : folder_(std::move(folder)), guard_(guard) {}
  Status replace();
  void drop();

  OutputFolder folder_;
  OutputGuard guard_;
  FileDescriptor file_;
  std::string temp_name_;  // the named file's temporary name; empty for an unnamed file
};

}  // namespace morvane
