#pragma once
// The streams of a started child process: its standard input fed part after part, its standard
// output and standard error handed to sinks as they come, all through one poll loop, and the
// wait for its end. Both process runners start their child their own way and then use these.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace morvane {

// Receives one output stream in order; returning false stops the pumping at once.
using OutputSink = std::function<bool(std::span<const std::uint8_t>)>;

using InputPart = std::span<const std::uint8_t>;

using ProcessClock = std::chrono::steady_clock;

struct ChildStreams {
  // Our end of the child's standard input, a socket (so that writing to a child that has died
  // fails with EPIPE instead of raising SIGPIPE), or closed; it is closed once every part has
  // gone or the child stops reading.
  FileDescriptor input;
  std::span<const InputPart> input_parts;
  // Our non-blocking read ends of its standard output and standard error, or closed; each is
  // closed at the end of its stream.
  std::array<FileDescriptor, 2> outputs;
  std::array<const OutputSink*, 2> sinks{};
};

enum class StreamsEnd {
  Closed,    // every stream has ended
  Deadline,  // the deadline passed first
  Refused,   // a sink refused more output
};

// Feeds and drains the streams until every one has ended, the deadline (none: no time limit)
// passes or a sink refuses. Fails with the operating system's error text when poll or a read
// fails.
Result<StreamsEnd> pump_child_streams(ChildStreams& streams,
                                      std::optional<ProcessClock::time_point> deadline);

// Waits for the child `pid` to end and reaps it: its wait status, or none when the deadline
// passed first (the child is then still running and unreaped).
Result<std::optional<int>> wait_for_child(pid_t pid,
                                          std::optional<ProcessClock::time_point> deadline);

}  // namespace morvane
