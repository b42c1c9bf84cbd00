#pragma once
// The asynchronous task runtime: worker threads for tasks and a separate pool for blocking work.
// A task that hands a body to the blocking pool does not wait on a worker thread: the body's
// result comes back to a worker as a new task. Nothing that a task or a body throws ends the
// process: a body's exception becomes a failed result, a task's is dropped.

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace morvane::runtime {

struct RuntimeSizes {
  unsigned task_threads = 2;
  unsigned blocking_threads = 16;
};

// The sizes of the process-wide runtime, from the machine's processor count.
RuntimeSizes default_runtime_sizes();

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

class TaskRuntime {
 public:
  explicit TaskRuntime(RuntimeSizes sizes);
  // Lets queued work finish, then joins every thread.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs the task on a worker thread.
  void spawn(std::function<void()> task);

  // Runs `body` (returning Result<T>) on the blocking pool, then `then(Result<T>)` as a new task.
  template <class T, class Body, class Then>
  void spawn_blocking(Body body, Then then) {
    post_blocking([this, body = std::move(body), then = std::move(then)]() mutable {
      Result<T> result = run_guarded<T>(body);
      spawn([then = std::move(then), result = std::move(result)]() mutable {
        then(std::move(result));
      });
    });
  }

 private:
  void post_blocking(std::function<void()> work);

  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The process-wide runtime, started on first use and kept for the life of the process.
TaskRuntime& process_runtime();

}  // namespace morvane::runtime
