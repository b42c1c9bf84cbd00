#include "platform/runtime/task_runtime.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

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

// A pool whose threads start on demand: a thread is added whenever more work is outstanding than
// there are threads, up to the pool's maximum. A process that never sends work starts no thread.
class GrowingPool {
 public:
  explicit GrowingPool(unsigned max_threads)
      : work_(asio::make_work_guard(context_)), max_threads_(std::max(1u, max_threads)) {}

  ~GrowingPool() { join(); }

  template <class F>
  void post(F&& f) {
    const unsigned outstanding = pending_.fetch_add(1, std::memory_order_acq_rel) + 1;
    asio::post(context_, [this, f = std::forward<F>(f)]() mutable {
      run_and_drop_exceptions(f);
      pending_.fetch_sub(1, std::memory_order_acq_rel);
    });
    std::lock_guard lock(mutex_);
    if (outstanding > threads_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { context_.run(); });
    }
  }

  // Lets queued work finish, then joins every thread.
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      work_.reset();
      threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
  }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  const unsigned max_threads_;
  std::atomic<unsigned> pending_{0};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace

struct TaskRuntime::Pools {
  explicit Pools(RuntimeSizes sizes)
      : tasks(sizes.task_threads), blocking(sizes.blocking_threads) {}
  GrowingPool tasks;
  GrowingPool blocking;
};

RuntimeSizes default_runtime_sizes() {
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  // Blocking bodies wait on files and child processes as much as they compute, so their pool may
  // grow well past the processor count; its threads only start when work needs them.
  return RuntimeSizes{std::max(2u, cpus), std::max(16u, 4 * cpus)};
}

TaskRuntime::TaskRuntime(RuntimeSizes sizes) : pools_(std::make_unique<Pools>(sizes)) {}

TaskRuntime::~TaskRuntime() {
  // Blocking work first: its results are posted to the task pool, which must still run them.
  pools_->blocking.join();
  pools_->tasks.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  pools_->tasks.post(std::move(task));
}

void TaskRuntime::post_blocking(std::function<void()> work) {
  pools_->blocking.post(std::move(work));
}

TaskRuntime& process_runtime() {
  // Never destroyed: work still under way when the process ends is not waited for.
  static TaskRuntime* runtime = new TaskRuntime(default_runtime_sizes());
  return *runtime;
}

}  // namespace morvane::runtime
