#pragma once
// The asynchronous task runtime: worker threads for tasks and a separate pool for blocking work.
// A task that hands a body to the blocking pool does not wait on a worker thread: the body's
// result comes back to a worker as a new task. Nothing that a task or a body throws ends the
// process: a body's exception becomes a failed result, a task's is dropped. Work that cannot be
// started (no thread, no memory) is refused with a Message, never lost without a word.

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "base/result.hpp"

namespace morvane::runtime {

struct RuntimeSizes {
  unsigned task_threads = 2;
  // Also the most blocking bodies (engine runs, previews) that run at once; the others wait in
  // the order they came.
  unsigned blocking_threads = 16;
};

// The sizes of the process-wide runtime, from the machine's processor count: one blocking body
// per processor, since each may hold an image of up to a few hundred MiB.
RuntimeSizes default_runtime_sizes();

// Starts a pool thread running `work`; throws (as std::thread does) when it cannot.
using ThreadFactory = std::function<std::thread(std::function<void()> work)>;
ThreadFactory standard_threads();

// The text of a failure to start work, from the exception that stopped it.
Message start_failure_text(std::exception_ptr error);

// Runs a body, turning anything it throws into a failure whose text describes the failed task.
template <class T, class Body>
Result<T> run_guarded(Body& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail("The task ended abnormally: out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("The task ended abnormally: ") + e.what());
  } catch (...) {
    return fail("The task ended abnormally");
  }
}

// Work queued or running in each pool.
struct RuntimeLoad {
  unsigned tasks = 0;
  unsigned blocking = 0;
};

class TaskRuntime {
 public:
  explicit TaskRuntime(RuntimeSizes sizes, ThreadFactory make_thread = standard_threads());
  // Lets queued work finish, then joins every thread.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs the task on a worker thread. Fails, and the task never runs, when it cannot be queued
  // or no worker thread exists or can be started.
  Status spawn(std::function<void()> task);

  // Runs `body` (returning Result<T>) on the blocking pool, then `then(Result<T>)` as a new task
  // (on the blocking thread itself when no task can be started, so the result is never lost).
  // Fails, and neither runs, when the body cannot be queued.
  template <class T, class Body, class Then>
  Status spawn_blocking(Body body, Then then) {
    struct Follow {
      Then then;
      Result<T> result = fail("");
    };
    std::shared_ptr<Follow> follow;
    try {
      follow = std::make_shared<Follow>(Follow{std::move(then)});
    } catch (...) {
      return fail(start_failure_text(std::current_exception()));
    }
    try {
      return post_blocking([this, body = std::move(body), follow]() mutable {
        follow->result = run_guarded<T>(body);
        Status spawned = fail("");
        try {
          spawned = spawn([follow] { follow->then(std::move(follow->result)); });
        } catch (...) {
        }
        if (!spawned) follow->then(std::move(follow->result));
      });
    } catch (...) {
      return fail(start_failure_text(std::current_exception()));
    }
  }

  RuntimeLoad load() const;

 private:
  Status post_blocking(std::function<void()> work);

  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The process-wide runtime, started on first use and kept for the life of the process.
TaskRuntime& process_runtime();

}  // namespace morvane::runtime
