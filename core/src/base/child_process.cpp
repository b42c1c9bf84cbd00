#include "base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.hpp"
#include "base/os_error.hpp"
#include "base/spawn_setup.hpp"

extern char** environ;

namespace morvane {

namespace {

// Both ends of a pipe, each closed when it goes out of scope.
struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// A close-on-exec pipe.
Status open_pipe(Pipe& pipe) {
  int fd[2];
  if (::pipe2(fd, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  pipe.read_end = FileDescriptor(fd[0]);
  pipe.write_end = FileDescriptor(fd[1]);
  return {};
}

// Reads what is there without blocking; false once the end of the stream is reached.
bool drain(int fd, Bytes& sink, int& error) {
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      sink.insert(sink.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    error = errno;
    return false;
  }
}

}  // namespace

Result<ChildOutcome> run_child_process(const std::filesystem::path& program,
                                       const std::vector<std::string>& arguments) {
  // Both pipes are close-on-exec from the start, so a child that another thread starts at the
  // same moment never inherits our ends (it would hold the streams open past our child's end).
  Pipe out_pipe, err_pipe;
  if (auto opened = open_pipe(out_pipe); !opened) return opened.failure();
  if (auto opened = open_pipe(err_pipe); !opened) return opened.failure();

  SpawnSetup setup;
  if (int rc = setup.init_actions(); rc != 0) return fail(os_error_text(rc));
  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, out_pipe.write_end.get(), 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, err_pipe.write_end.get(), 2);
  if (rc != 0) return fail(os_error_text(rc));

  // The child starts with no blocked signals and the default action for every signal our
  // process may ignore (a child that ignored SIGPIPE would behave unlike a normal start).
  rc = setup.init_clean_attributes({SIGPIPE, SIGINT, SIGQUIT, SIGCHLD});
  if (rc != 0) return fail(os_error_text(rc));

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc =
      ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));

  // Only the child keeps the write ends; the streams end when it does.
  out_pipe.write_end.close();
  err_pipe.write_end.close();
  ::fcntl(out_pipe.read_end.get(), F_SETFL, ::fcntl(out_pipe.read_end.get(), F_GETFL) | O_NONBLOCK);
  ::fcntl(err_pipe.read_end.get(), F_SETFL, ::fcntl(err_pipe.read_end.get(), F_GETFL) | O_NONBLOCK);

  ChildOutcome outcome;
  bool out_open = true, err_open = true;
  int read_error = 0;
  while (out_open || err_open) {
    pollfd fds[2];
    nfds_t n = 0;
    if (out_open) fds[n++] = {out_pipe.read_end.get(), POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe.read_end.get(), POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_pipe.read_end.get()) {
        out_open = drain(fds[i].fd, outcome.standard_output, read_error);
      } else {
        err_open = drain(fds[i].fd, outcome.standard_error, read_error);
      }
    }
    if (read_error != 0) break;
  }
  // Closing our read ends before waiting means a child still writing gets a broken pipe instead
  // of blocking forever after a read failure.
  out_pipe.read_end.close();
  err_pipe.read_end.close();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  if (read_error != 0) return fail(os_error_text(read_error));
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.code = WEXITSTATUS(status);
  } else {
    outcome.exited = false;
    outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

}  // namespace morvane
