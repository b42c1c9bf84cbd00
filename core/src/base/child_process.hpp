#pragma once
// Running an outside program to its end: an argument vector (no shell ever sees it), standard
// input from /dev/null, standard output and standard error captured whole.

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace morvane {

struct ChildOutcome {
  // True when the child called exit; false when a signal ended it.
  bool exited = false;
  // The exit status when `exited`, else the number of the signal that ended it.
  int code = 0;
  Bytes standard_output;
  Bytes standard_error;

  bool succeeded() const { return exited && code == 0; }
};

// Starts `program` with `arguments` (argv[1] onwards; argv[0] is the program path), waits without
// a time limit and collects both outputs. The working folder and the environment are the
// caller's. Fails with the operating system's error text when the child cannot be started.
Result<ChildOutcome> run_child_process(const std::filesystem::path& program,
                                       const std::vector<std::string>& arguments);

}  // namespace morvane
