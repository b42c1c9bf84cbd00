#pragma once
// Running a program on untrusted input, confined: limits on its address space, processor time,
// file sizes and wall-clock time, all in force before the program's first instruction; no
// descriptor of ours inherited; standard input from the caller's bytes or /dev/null; standard
// output and standard error handed over piece by piece or discarded. Whatever the program does,
// the caller gets an outcome back and the program is gone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/child_streams.hpp"
#include "base/result.hpp"

namespace morvane {

struct ConfinedLimits {
  // RLIMIT_AS of the program; 0 leaves it unlimited.
  std::uint64_t address_space_bytes = 0;
  // RLIMIT_CPU of the program (SIGXCPU at this many seconds, SIGKILL one later); 0: unlimited.
  unsigned cpu_seconds = 0;
  // RLIMIT_FSIZE: the largest file the program may write (SIGXFSZ beyond it). The default, 0,
  // lets it write no file at all.
  std::uint64_t file_size_bytes = 0;
  // Wall-clock time from the start until the program has ended; after it the program is killed.
  std::chrono::milliseconds deadline{30000};
};

enum class ConfinedEnd {
  Exited,     // the program called exit; `code` is its status
  Signalled,  // a signal ended it; `code` is the signal's number
  Deadline,   // it was killed at the deadline
  Refused,    // an output sink refused more output, so it was killed
};

struct ConfinedOutcome {
  ConfinedEnd end = ConfinedEnd::Exited;
  int code = 0;
};

struct ConfinedCommand {
  std::filesystem::path program;
  // argv[1] onwards (argv[0] is the program's path); no shell ever sees them.
  std::vector<std::string> arguments;
  std::filesystem::path working_folder{"/"};
  // Written to standard input part after part, which is then closed; none: standard input is
  // /dev/null.
  std::optional<std::span<const InputPart>> input;
  // Standard output and standard error; an empty sink sends the stream to /dev/null. A sink that
  // returns false stops the program at once.
  OutputSink on_output;
  OutputSink on_error;
};

// Starts the command with the caller's environment under `limits`, feeds its input and hands its
// outputs to the sinks until it ends. Fails with the operating system's error text when the
// program cannot be started (a missing or non-executable program, a working folder that cannot be
// entered, a limit that cannot be set).
Result<ConfinedOutcome> run_confined(const ConfinedCommand& command, const ConfinedLimits& limits);

// One of our own helpers: no arguments, working folder "/", the parts of `input` one after
// another on standard input, standard output to `sink`, standard error discarded.
Result<ConfinedOutcome> run_confined_process(const std::filesystem::path& program,
                                             std::span<const InputPart> input,
                                             const ConfinedLimits& limits, const OutputSink& sink);

}  // namespace morvane
