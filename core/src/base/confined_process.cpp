#include "base/confined_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <thread>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"

extern char** environ;

namespace morvane {

namespace {

using Clock = std::chrono::steady_clock;

// Owns a started program: unless it has been reaped, it is killed and reaped on the way out, so
// no path leaves a running program or a zombie behind.
struct Child {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  ~Child() {
    if (pid > 0 && !reaped) kill_and_reap();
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
  // True once the program has ended (without waiting).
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

struct Limit {
  int resource;
  struct rlimit value;
};

// Everything the child does between vfork and execve, prepared beforehand: it only makes system
// calls on this memory, and reports a failed step through `error` (the parent is suspended until
// the child has run its program or ended).
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  std::array<int, 3> streams;  // what become descriptors 0, 1 and 2; each 3 or above
  const char* working_folder;
  std::array<Limit, 4> limits;
  std::size_t limit_count = 0;
  volatile int error = 0;
};

// The child's side. Signal handlers of ours would run on the parent's memory, so every signal is
// reset to its default action before the mask (all blocked since before vfork) is cleared.
[[noreturn, gnu::noinline]] void become_program(ChildStart& start) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &default_action, nullptr);
  }
  for (int target = 0; target < 3; ++target) {
    if (::dup2(start.streams[target], target) < 0) {
      start.error = errno;
      ::_exit(127);
    }
  }
  if (::close_range(3, ~0U, 0) != 0) {
    struct rlimit open_files {};
    ::getrlimit(RLIMIT_NOFILE, &open_files);
    const rlim_t last = std::min<rlim_t>(open_files.rlim_cur, INT_MAX);
    for (rlim_t fd = 3; fd < last; ++fd) ::close(static_cast<int>(fd));
  }
  if (::chdir(start.working_folder) != 0) {
    start.error = errno;
    ::_exit(127);
  }
  for (std::size_t i = 0; i < start.limit_count; ++i) {
    if (::setrlimit(static_cast<__rlimit_resource>(start.limits[i].resource),
                    &start.limits[i].value) != 0) {
      start.error = errno;
      ::_exit(127);
    }
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start.program, start.argv, start.envp);
  start.error = errno;
  ::_exit(127);
}

// Starts the child with vfork: no copy of our address space (which may be large), and the limits
// are set by the child itself, so they hold from the program's first instruction.
Result<pid_t> start_child(ChildStart& start) {
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) become_program(start);
  const int vfork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return fail(os_error_text(vfork_error));
  if (const int error = start.error; error != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(os_error_text(error));
  }
  return pid;
}

// A close-on-exec descriptor numbered 3 or above, so that placing the three streams never
// overwrites one that is still to be placed.
Status lift_above_streams(FileDescriptor& fd) {
  if (fd.get() >= 3) return {};
  const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return fail(os_error_text(errno));
  fd = FileDescriptor(lifted);
  return {};
}

Status open_null(FileDescriptor& fd, int flags) {
  fd = FileDescriptor(::open("/dev/null", flags | O_CLOEXEC));
  if (!fd.is_open()) return fail(os_error_text(errno));
  return lift_above_streams(fd);
}

// A close-on-exec pipe: our end to read, the child's end to write.
Status open_pipe(FileDescriptor& ours, FileDescriptor& theirs) {
  int fd[2];
  if (::pipe2(fd, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  ours = FileDescriptor(fd[0]);
  theirs = FileDescriptor(fd[1]);
  ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  return lift_above_streams(theirs);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

ConfinedOutcome outcome_of(int status) {
  if (WIFEXITED(status)) return {ConfinedEnd::exited, WEXITSTATUS(status)};
  return {ConfinedEnd::signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// One output stream of the child while it is open.
struct OutputStream {
  FileDescriptor ours;
  const OutputSink* sink = nullptr;
};

enum class Drained { open, ended, refused };

// Reads what is there without blocking and hands it on.
Result<Drained> drain(OutputStream& stream, std::span<std::uint8_t> chunk) {
  for (;;) {
    ssize_t r = ::read(stream.ours.get(), chunk.data(), chunk.size());
    if (r > 0) {
      if (!(*stream.sink)(chunk.first(static_cast<std::size_t>(r)))) return Drained::refused;
      continue;
    }
    if (r == 0) {
      stream.ours.close();
      return Drained::ended;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Drained::open;
    return fail(os_error_text(errno));
  }
}

}  // namespace

Result<ConfinedOutcome> run_confined(const ConfinedCommand& command, const ConfinedLimits& limits) {
  // Standard input is a socket, so that writing to a program that has died fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in our process. Every descriptor is close-on-exec
  // from the start, so a child that another thread starts at the same moment never inherits one.
  FileDescriptor in_ours, in_theirs;
  if (command.input) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      return fail(os_error_text(errno));
    }
    in_ours = FileDescriptor(sv[0]);
    in_theirs = FileDescriptor(sv[1]);
    if (auto lifted = lift_above_streams(in_theirs); !lifted) return lifted.failure();
  } else if (auto opened = open_null(in_theirs, O_RDONLY); !opened) {
    return opened.failure();
  }

  std::array<OutputStream, 2> outputs;
  std::array<FileDescriptor, 2> out_theirs;
  const OutputSink* sinks[2] = {&command.on_output, &command.on_error};
  for (std::size_t i = 0; i < 2; ++i) {
    if (*sinks[i]) {
      if (auto opened = open_pipe(outputs[i].ours, out_theirs[i]); !opened) {
        return opened.failure();
      }
      outputs[i].sink = sinks[i];
    } else if (auto opened = open_null(out_theirs[i], O_WRONLY); !opened) {
      return opened.failure();
    }
  }
  // Fewer wake-ups for large answers on standard output; may fail.
  if (outputs[0].ours.is_open()) ::fcntl(outputs[0].ours.get(), F_SETPIPE_SZ, 1 << 20);

  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : command.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildStart start{};
  start.program = command.program.c_str();
  start.argv = argv.data();
  start.envp = environ;
  start.streams = {in_theirs.get(), out_theirs[0].get(), out_theirs[1].get()};
  start.working_folder = command.working_folder.c_str();
  auto add_limit = [&start](int resource, rlim_t soft, rlim_t hard) {
    start.limits[start.limit_count++] = {resource, {soft, hard}};
  };
  add_limit(RLIMIT_CORE, 0, 0);
  add_limit(RLIMIT_FSIZE, limits.file_size_bytes, limits.file_size_bytes);
  if (limits.address_space_bytes > 0) {
    add_limit(RLIMIT_AS, limits.address_space_bytes, limits.address_space_bytes);
  }
  if (limits.cpu_seconds > 0) add_limit(RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + 1);

  Child child;
  auto started = start_child(start);
  if (!started) return started.failure();
  child.pid = *started;
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  // Only the child keeps its ends; the streams end when it does.
  in_theirs.close();
  for (FileDescriptor& fd : out_theirs) fd.close();

  // The input part being written and how much of it has gone; empty parts are passed over.
  const std::span<const InputPart> input = command.input.value_or(std::span<const InputPart>());
  std::size_t part = 0, sent = 0;
  auto skip_empty = [&] {
    while (part < input.size() && sent == input[part].size()) ++part, sent = 0;
  };
  skip_empty();
  if (part == input.size()) in_ours.close();

  constexpr std::size_t kChunk = 256 * 1024;
  auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
  auto outputs_open = [&outputs] { return outputs[0].ours.is_open() || outputs[1].ours.is_open(); };
  while (outputs_open() || in_ours.is_open()) {
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) {
      child.kill_and_reap();
      return ConfinedOutcome{ConfinedEnd::deadline, 0};
    }
    pollfd fds[3];
    OutputStream* polled[3] = {};
    nfds_t n = 0;
    for (OutputStream& stream : outputs) {
      if (!stream.ours.is_open()) continue;
      polled[n] = &stream;
      fds[n++] = {stream.ours.get(), POLLIN, 0};
    }
    const nfds_t input_slot = n;
    if (in_ours.is_open()) fds[n++] = {in_ours.get(), POLLOUT, 0};
    if (::poll(fds, n, wait_ms) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (input_slot < n && fds[input_slot].revents != 0) {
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
        part = input.size();  // the program stopped reading; its answer tells why
      }
      if (part == input.size()) in_ours.close();
    }
    for (nfds_t i = 0; i < input_slot; ++i) {
      if (fds[i].revents == 0) continue;
      auto drained = drain(*polled[i], {chunk.get(), kChunk});
      if (!drained) return drained.failure();
      if (*drained == Drained::refused) {
        child.kill_and_reap();
        return ConfinedOutcome{ConfinedEnd::refused, 0};
      }
    }
  }
  in_ours.close();

  // Its outputs have ended; the program itself gets the rest of the time to exit. A process
  // descriptor wakes us the moment it has (without one, we look every 2 ms).
  FileDescriptor exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
  for (;;) {
    int error = 0;
    if (child.try_reap(error)) break;
    if (error != 0) return fail(os_error_text(error));
    const int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) {
      child.kill_and_reap();
      return ConfinedOutcome{ConfinedEnd::deadline, 0};
    }
    if (exit_watch.is_open()) {
      pollfd ended{exit_watch.get(), POLLIN, 0};
      ::poll(&ended, 1, wait_ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return outcome_of(child.status);
}

Result<ConfinedOutcome> run_confined_process(const std::filesystem::path& program,
                                             std::span<const InputPart> input,
                                             const ConfinedLimits& limits, const OutputSink& sink) {
  ConfinedCommand command;
  command.program = program;
  command.input = input;
  command.on_output = sink;
  return run_confined(command, limits);
}

}  // namespace morvane
