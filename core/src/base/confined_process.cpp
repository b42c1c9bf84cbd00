#include "base/confined_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"

extern char** environ;

namespace morvane {

namespace {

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

ConfinedOutcome outcome_of(int status) {
  if (WIFEXITED(status)) return {ConfinedEnd::Exited, WEXITSTATUS(status)};
  return {ConfinedEnd::Signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

Result<ConfinedOutcome> run_confined(const ConfinedCommand& command, const ConfinedLimits& limits) {
  // Standard input is a socket, so that writing to a program that has died fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in our process. Every descriptor is close-on-exec
  // from the start, so a child that another thread starts at the same moment never inherits one.
  ChildStreams streams;
  FileDescriptor& in_ours = streams.input;
  FileDescriptor in_theirs;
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

  std::array<FileDescriptor, 2> out_theirs;
  streams.sinks = {&command.on_output, &command.on_error};
  for (std::size_t i = 0; i < 2; ++i) {
    if (*streams.sinks[i]) {
      if (auto opened = open_pipe(streams.outputs[i], out_theirs[i]); !opened) {
        return opened.failure();
      }
    } else if (auto opened = open_null(out_theirs[i], O_WRONLY); !opened) {
      return opened.failure();
    }
  }
  // Fewer wake-ups for large answers on standard output; may fail.
  if (streams.outputs[0].is_open()) ::fcntl(streams.outputs[0].get(), F_SETPIPE_SZ, 1 << 20);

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
  const ProcessClock::time_point deadline = ProcessClock::now() + limits.deadline;
  // Only the child keeps its ends; the streams end when it does.
  in_theirs.close();
  for (FileDescriptor& fd : out_theirs) fd.close();

  streams.input_parts = command.input.value_or(std::span<const InputPart>());
  auto pumped = pump_child_streams(streams, deadline);
  if (!pumped) return pumped.failure();
  if (*pumped != StreamsEnd::Closed) {
    child.kill_and_reap();
    return ConfinedOutcome{
        *pumped == StreamsEnd::Refused ? ConfinedEnd::Refused : ConfinedEnd::Deadline, 0};
  }

  // Its outputs have ended; the program itself gets the rest of the time to exit.
  auto ended = wait_for_child(child.pid, deadline);
  if (!ended) return ended.failure();
  if (!*ended) {
    child.kill_and_reap();
    return ConfinedOutcome{ConfinedEnd::Deadline, 0};
  }
  child.reaped = true;
  child.status = **ended;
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
