#include "base/confined_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <thread>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"
#include "base/spawn_setup.hpp"

extern char** environ;

namespace morvane {

namespace {

using Clock = std::chrono::steady_clock;

// Owns a started helper: unless it has been reaped, it is killed and reaped on the way out, so
// no path leaves a running helper or a zombie behind.
struct Helper {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  ~Helper() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      reap();
    }
  }
  void kill_and_reap() {
    ::kill(pid, SIGKILL);
    reap();
  }
  void reap() {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }
  // True once the helper has ended (without waiting).
  bool try_reap(int& error) {
    for (;;) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return reaped = true;
      if (r == 0) return false;
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
  }
};

int set_limit(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
  const struct rlimit limit = {soft, hard};
  return ::prlimit(pid, resource, &limit, nullptr) == 0 ? 0 : errno;
}

int apply_limits(pid_t pid, const ConfinedLimits& limits) {
  int rc = set_limit(pid, RLIMIT_CORE, 0, 0);
  if (rc == 0) rc = set_limit(pid, RLIMIT_FSIZE, 0, 0);
  if (rc == 0 && limits.address_space_bytes > 0) {
    rc = set_limit(pid, RLIMIT_AS, limits.address_space_bytes, limits.address_space_bytes);
  }
  if (rc == 0 && limits.cpu_seconds > 0) {
    rc = set_limit(pid, RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + 1);
  }
  return rc;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

ConfinedOutcome outcome_of(int status) {
  if (WIFEXITED(status)) return {ConfinedEnd::exited, WEXITSTATUS(status)};
  return {ConfinedEnd::signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

Result<ConfinedOutcome> run_confined_process(const std::filesystem::path& program,
                                             std::span<const InputPart> input,
                                             const ConfinedLimits& limits, const OutputSink& sink) {
  // Standard input is a socket, so that writing to a helper that has died fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in our process. Every end is close-on-exec from
  // the start, so a child that another thread starts at the same moment never inherits one.
  FileDescriptor in_ours, in_theirs, out_ours, out_theirs;
  {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      return fail(os_error_text(errno));
    }
    in_ours = FileDescriptor(sv[0]);
    in_theirs = FileDescriptor(sv[1]);
    int pv[2];
    if (::pipe2(pv, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    out_ours = FileDescriptor(pv[0]);
    out_theirs = FileDescriptor(pv[1]);
  }

  SpawnSetup setup;
  if (int rc = setup.init_actions(); rc != 0) return fail(os_error_text(rc));
  int rc = posix_spawn_file_actions_adddup2(&setup.actions, in_theirs.get(), 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, out_theirs.get(), 1);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&setup.actions, "/");
  if (rc != 0) return fail(os_error_text(rc));

  rc = setup.init_clean_attributes({SIGPIPE, SIGINT, SIGQUIT, SIGCHLD, SIGXCPU});
  if (rc != 0) return fail(os_error_text(rc));

  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Helper helper;
  rc =
      ::posix_spawn(&helper.pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
  if (rc != 0) {
    helper.pid = -1;
    return fail(os_error_text(rc));
  }
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  in_theirs.close();
  out_theirs.close();

  // posix_spawn returns once the helper runs its own program. It reads its input before doing
  // anything else, and none has been sent yet, so the limits are in place before any of it.
  if (int err = apply_limits(helper.pid, limits); err != 0) return fail(os_error_text(err));

  ::fcntl(out_ours.get(), F_SETFL, ::fcntl(out_ours.get(), F_GETFL) | O_NONBLOCK);
  ::fcntl(out_ours.get(), F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups for large answers; may fail
  // The part being written and how much of it has gone; empty parts are passed over.
  std::size_t part = 0, sent = 0;
  auto skip_empty = [&] {
    while (part < input.size() && sent == input[part].size()) ++part, sent = 0;
  };
  skip_empty();
  if (part == input.size()) in_ours.close();

  constexpr std::size_t kChunk = 256 * 1024;
  auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
  bool out_open = true;
  while (out_open) {
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) {
      helper.kill_and_reap();
      return ConfinedOutcome{ConfinedEnd::deadline, 0};
    }
    pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {out_ours.get(), POLLIN, 0};
    if (in_ours.is_open()) fds[n++] = {in_ours.get(), POLLOUT, 0};
    if (::poll(fds, n, wait_ms) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 2 && fds[1].revents != 0) {
      while (part < input.size()) {
        const InputPart& p = input[part];
        ssize_t w =
            ::send(in_ours.get(), p.data() + sent, p.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
          sent += static_cast<std::size_t>(w);
          skip_empty();
          continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        part = input.size();  // the helper stopped reading; its answer tells why
      }
      if (part == input.size()) in_ours.close();
    }
    if (fds[0].revents != 0) {
      for (;;) {
        ssize_t r = ::read(out_ours.get(), chunk.get(), kChunk);
        if (r > 0) {
          if (!sink({chunk.get(), static_cast<std::size_t>(r)})) {
            helper.kill_and_reap();
            return ConfinedOutcome{ConfinedEnd::refused, 0};
          }
          continue;
        }
        if (r == 0) {
          out_open = false;
          break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return fail(os_error_text(errno));
      }
    }
  }
  in_ours.close();

  // Its output has ended; the helper itself gets the rest of the time to exit.
  for (;;) {
    int error = 0;
    if (helper.try_reap(error)) break;
    if (error != 0) return fail(os_error_text(error));
    if (remaining_ms(deadline) == 0) {
      helper.kill_and_reap();
      return ConfinedOutcome{ConfinedEnd::deadline, 0};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return outcome_of(helper.status);
}

}  // namespace morvane
