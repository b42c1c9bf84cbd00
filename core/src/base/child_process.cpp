#include "base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>

#include "base/child_streams.hpp"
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
  const OutputSink collect_output = [&outcome](std::span<const std::uint8_t> piece) {
    outcome.standard_output.insert(outcome.standard_output.end(), piece.begin(), piece.end());
    return true;
  };
  const OutputSink collect_error = [&outcome](std::span<const std::uint8_t> piece) {
    outcome.standard_error.insert(outcome.standard_error.end(), piece.begin(), piece.end());
    return true;
  };
  ChildStreams streams;
  streams.outputs = {std::move(out_pipe.read_end), std::move(err_pipe.read_end)};
  streams.sinks = {&collect_output, &collect_error};
  auto pumped = pump_child_streams(streams, std::nullopt);
  // Closing our read ends before waiting means a child still writing gets a broken pipe instead
  // of blocking forever after a read failure.
  for (FileDescriptor& fd : streams.outputs) fd.close();

  auto ended = wait_for_child(pid, std::nullopt);
  if (!ended) return ended.failure();
  if (!pumped) return pumped.failure();
  const int status = **ended;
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
