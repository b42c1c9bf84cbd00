#pragma once
// Running one of our own helper programs on untrusted input: the input bytes on its standard
// input, its standard output handed over piece by piece, nothing else shared (standard error goes
// to /dev/null, no other descriptor is inherited, the working folder is "/"), and limits on its
// address space, processor time and wall-clock time. Whatever the helper does, the caller gets an
// outcome back and the helper is gone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.hpp"

namespace morvane {

struct ConfinedLimits {
  // RLIMIT_AS of the helper; 0 leaves it unlimited.
  std::uint64_t address_space_bytes = 0;
  // RLIMIT_CPU of the helper (SIGXCPU at this many seconds, SIGKILL one later); 0: unlimited.
  unsigned cpu_seconds = 0;
  // Wall-clock time from the start until the helper has ended; after it the helper is killed.
  std::chrono::milliseconds deadline{30000};
};

enum class ConfinedEnd {
  exited,     // the helper called exit; `code` is its status
  signalled,  // a signal ended it; `code` is the signal's number
  deadline,   // it was killed at the deadline
  refused,    // the output sink refused more output, so it was killed
};

struct ConfinedOutcome {
  ConfinedEnd end = ConfinedEnd::exited;
  int code = 0;
};

// Receives standard output in order; returning false stops the helper at once.
using OutputSink = std::function<bool(std::span<const std::uint8_t>)>;

using InputPart = std::span<const std::uint8_t>;

// Starts `program` (no arguments, the caller's environment), applies the limits before the
// helper can read a byte of input, writes the parts of `input` one after another and closes it,
// and passes everything the helper writes to `sink` until the helper ends. Fails with the
// operating system's error text when the helper cannot be started or limited.
Result<ConfinedOutcome> run_confined_process(const std::filesystem::path& program,
                                             std::span<const InputPart> input,
                                             const ConfinedLimits& limits, const OutputSink& sink);

}  // namespace morvane
