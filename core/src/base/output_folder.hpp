#pragma once
// The folder of an output, resolved once and held open: what is checked at the output and every
// later link and rename go through this one descriptor, so a folder swapped for another (or for a
// link to another) after it was opened changes nothing.

#include <filesystem>
#include <string>

#include "base/file_descriptor.hpp"
#include "base/output_guard.hpp"
#include "base/result.hpp"

namespace morvane {

inline constexpr const char* kOutputNotRegular =
    "Refusing to replace an output that is not a regular file";

class OutputFolder {
 public:
  // Opens the output's folder (the current folder for a bare name); the folder must exist. An
  // output without a file name (a root, a path ending in "/" or "..") fails with "Invalid output
  // path".
  static Result<OutputFolder> open(const std::filesystem::path& output);

  int fd() const { return folder_.get(); }
  // The output's file name inside the folder.
  const std::string& name() const { return name_; }

  // What is at the output now may be replaced: nothing, a regular file that is not the guarded
  // input, a link (the link itself is replaced) that does not lead to the input, or a folder (the
  // rename then fails with the system's text). Anything else (a named pipe, a device, a socket) is
  // refused.
  Status check_entry(const OutputGuard& guard) const;

 private:
  OutputFolder(FileDescriptor folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {}

  FileDescriptor folder_;
  std::string name_;
};

}  // namespace morvane
