#include "platform/runtime/task_runtime.hpp"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace morvane::runtime {

namespace {

// A task's own failure has nobody left to tell; it must still never end the process.
template <class F>
void run_and_drop_exceptions(F& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

struct TaskRuntime::Pools {
  explicit Pools(RuntimeSizes sizes)
      : tasks(std::max(1u, sizes.task_threads)), blocking(std::max(1u, sizes.blocking_threads)) {}
  asio::thread_pool tasks;
  asio::thread_pool blocking;
};

RuntimeSizes default_runtime_sizes() {
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  return RuntimeSizes{std::max(2u, cpus), std::max(4u, 2 * cpus)};
}

TaskRuntime::TaskRuntime(RuntimeSizes sizes) : pools_(std::make_unique<Pools>(sizes)) {}

TaskRuntime::~TaskRuntime() {
  // Blocking work first: its results are posted to the task pool, which must still run them.
  pools_->blocking.join();
  pools_->tasks.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  asio::post(pools_->tasks, [task = std::move(task)]() mutable { run_and_drop_exceptions(task); });
}

void TaskRuntime::post_blocking(std::function<void()> work) {
  asio::post(pools_->blocking,
             [work = std::move(work)]() mutable { run_and_drop_exceptions(work); });
}

TaskRuntime& process_runtime() {
  // Never destroyed: work still under way when the process ends is not waited for.
  static TaskRuntime* runtime = new TaskRuntime(default_runtime_sizes());
  return *runtime;
}

}  // namespace morvane::runtime
