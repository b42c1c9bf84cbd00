#pragma once
// The process-wide worker pool: one set of threads, sized to the CPUs the process may run on,
// started once and shared by every request. A caller hands it a batch of numbered tasks and
// takes part in the work itself; the call returns only when every task of the batch has ended,
// so no work outlives the request that asked for it. A task may start a batch of its own: the
// waiting caller runs the unclaimed tasks of its batch, so nested batches never deadlock.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

class WorkerPool {
 public:
  // A pool of `threads` threads besides the callers'. When the system refuses a thread, the pool
  // keeps the ones it has (none at worst: every batch then runs on its caller).
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The engine's pool: one thread fewer than the CPUs this process may run on (the caller is the
  // last), started on first use.
  static WorkerPool& shared();

  // How many threads can work on one batch at once: the pool's threads and the caller.
  std::size_t concurrency() const { return threads_.size() + 1; }

  // Runs task(0) ... task(count - 1), each once, in any order and on any of the pool's threads
  // or the calling thread, and returns when all have ended. When tasks throw, the first
  // exception is rethrown here after the others have ended.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  struct Batch;

  void work();
  // Runs one claimed task of `batch` with the lock released; returns with it held again.
  void run_claimed(Batch& batch, std::size_t index, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Batch*> queue_;  // batches with tasks nobody has claimed yet, oldest first
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace morvane
