#include "base/child_streams.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <thread>

#include "base/os_error.hpp"

namespace morvane {

namespace {

// Milliseconds left until the deadline, for poll; -1 (no time limit) without one.
int remaining_ms(std::optional<ProcessClock::time_point> deadline) {
  if (!deadline) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - ProcessClock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

enum class Drained { Open, Ended, Refused };

// Reads what is there without blocking and hands it on.
Result<Drained> drain(FileDescriptor& ours, const OutputSink& sink, std::span<std::uint8_t> chunk) {
  for (;;) {
    ssize_t r = ::read(ours.get(), chunk.data(), chunk.size());
    if (r > 0) {
      if (!sink(chunk.first(static_cast<std::size_t>(r)))) return Drained::Refused;
      continue;
    }
    if (r == 0) {
      ours.close();
      return Drained::Ended;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Drained::Open;
    return fail(os_error_text(errno));
  }
}

}  // namespace

Result<StreamsEnd> pump_child_streams(ChildStreams& streams,
                                      std::optional<ProcessClock::time_point> deadline) {
  // The input part being written and how much of it has gone; empty parts are passed over.
  const std::span<const InputPart> input = streams.input_parts;
  std::size_t part = 0, sent = 0;
  auto skip_empty = [&] {
    while (part < input.size() && sent == input[part].size()) ++part, sent = 0;
  };
  skip_empty();
  if (part == input.size()) streams.input.close();

  constexpr std::size_t kChunk = 256 * 1024;
  auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
  auto outputs_open = [&streams] {
    return streams.outputs[0].is_open() || streams.outputs[1].is_open();
  };
  while (outputs_open() || streams.input.is_open()) {
    const int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) return StreamsEnd::Deadline;
    pollfd fds[3];
    std::size_t polled[3] = {};
    nfds_t n = 0;
    for (std::size_t s = 0; s < streams.outputs.size(); ++s) {
      if (!streams.outputs[s].is_open()) continue;
      polled[n] = s;
      fds[n++] = {streams.outputs[s].get(), POLLIN, 0};
    }
    const nfds_t input_slot = n;
    if (streams.input.is_open()) fds[n++] = {streams.input.get(), POLLOUT, 0};
    if (::poll(fds, n, wait_ms) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (input_slot < n && fds[input_slot].revents != 0) {
      while (part < input.size()) {
        const InputPart& p = input[part];
        ssize_t w = ::send(streams.input.get(), p.data() + sent, p.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
          sent += static_cast<std::size_t>(w);
          skip_empty();
          continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        part = input.size();  // the child stopped reading; its answer tells why
      }
      if (part == input.size()) streams.input.close();
    }
    for (nfds_t i = 0; i < input_slot; ++i) {
      if (fds[i].revents == 0) continue;
      const std::size_t s = polled[i];
      auto drained = drain(streams.outputs[s], *streams.sinks[s], {chunk.get(), kChunk});
      if (!drained) return drained.failure();
      if (*drained == Drained::Refused) return StreamsEnd::Refused;
    }
  }
  return StreamsEnd::Closed;
}

Result<std::optional<int>> wait_for_child(pid_t pid,
                                          std::optional<ProcessClock::time_point> deadline) {
  int status = 0;
  if (!deadline) {
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return fail(os_error_text(errno));
    }
    return std::optional<int>(status);
  }
  // A process descriptor wakes us the moment the child has ended (without one, we look every
  // 2 ms).
  FileDescriptor exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return std::optional<int>(status);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    const int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) return std::optional<int>();
    if (exit_watch.is_open()) {
      pollfd ended{exit_watch.get(), POLLIN, 0};
      ::poll(&ended, 1, wait_ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace morvane
