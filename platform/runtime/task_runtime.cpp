#include "platform/runtime/task_runtime.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "base/os_error.hpp"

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
// Work runs in the order it was posted.
class GrowingPool {
 public:
  GrowingPool(unsigned max_threads, const ThreadFactory& make_thread)
      : work_(asio::make_work_guard(context_)),
        max_threads_(std::max(1u, max_threads)),
        make_thread_(make_thread) {
    // Room for every thread up front: a started thread is never lost to a failed reallocation.
    threads_.reserve(max_threads_);
  }

  ~GrowingPool() { join(); }

  // Queues the work. Fails, with nothing queued and the outstanding count as before, when it
  // cannot be queued or no thread runs and none can be started. A pool that has threads queues
  // the work even when one more thread cannot be started.
  Status post(std::function<void()> f) {
    const unsigned outstanding = pending_.fetch_add(1, std::memory_order_acq_rel) + 1;
    try {
      add_thread_if_needed(outstanding);
      asio::post(context_, [this, f = std::move(f)]() mutable {
        run_and_drop_exceptions(f);
        pending_.fetch_sub(1, std::memory_order_acq_rel);
      });
      return {};
    } catch (...) {
      pending_.fetch_sub(1, std::memory_order_acq_rel);
      return fail(start_failure_text(std::current_exception()));
    }
  }

  unsigned pending() const { return pending_.load(std::memory_order_acquire); }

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
  void add_thread_if_needed(unsigned outstanding) {
    std::lock_guard lock(mutex_);
    if (outstanding <= threads_.size() || threads_.size() >= max_threads_) return;
    try {
      threads_.push_back(make_thread_([this] { context_.run(); }));
    } catch (...) {
      if (threads_.empty()) throw;
    }
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  const unsigned max_threads_;
  const ThreadFactory& make_thread_;
  std::atomic<unsigned> pending_{0};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace

Message start_failure_text(std::exception_ptr error) {
  const std::string prefix = "The task could not be started";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return prefix + ": out of memory";
  } catch (const std::system_error& e) {
    return prefix + ": " + os_error_text(e.code());
  } catch (const std::exception& e) {
    return prefix + ": " + e.what();
  } catch (...) {
  }
  return prefix;
}

ThreadFactory standard_threads() {
  return [](std::function<void()> work) { return std::thread(std::move(work)); };
}

struct TaskRuntime::Pools {
  Pools(RuntimeSizes sizes, ThreadFactory factory)
      : make_thread(std::move(factory)),
        tasks(sizes.task_threads, make_thread),
        blocking(sizes.blocking_threads, make_thread) {}
  ThreadFactory make_thread;
  GrowingPool tasks;
  GrowingPool blocking;
};

RuntimeSizes default_runtime_sizes() {
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  return RuntimeSizes{std::max(2u, cpus), cpus};
}

TaskRuntime::TaskRuntime(RuntimeSizes sizes, ThreadFactory make_thread)
    : pools_(std::make_unique<Pools>(sizes, std::move(make_thread))) {}

TaskRuntime::~TaskRuntime() {
  // Blocking work first: its results are posted to the task pool, which must still run them.
  pools_->blocking.join();
  pools_->tasks.join();
}

Status TaskRuntime::spawn(std::function<void()> task) {
  return pools_->tasks.post(std::move(task));
}

Status TaskRuntime::post_blocking(std::function<void()> work) {
  return pools_->blocking.post(std::move(work));
}

RuntimeLoad TaskRuntime::load() const {
  return RuntimeLoad{pools_->tasks.pending(), pools_->blocking.pending()};
}

TaskRuntime& process_runtime() {
  // Never destroyed: work still under way when the process ends is not waited for.
  static TaskRuntime* runtime = new TaskRuntime(default_runtime_sizes());
  return *runtime;
}

}  // namespace morvane::runtime
