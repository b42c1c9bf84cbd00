#include "base/worker_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace morvane {

struct WorkerPool::Batch {
  Batch(const std::function<void(std::size_t)>& t, std::size_t n) : task(&t), count(n) {}

  const std::function<void(std::size_t)>* task;
  std::size_t count;
  std::size_t next = 0;      // the next index to claim
  std::size_t finished = 0;  // tasks that have ended
  std::exception_ptr error;  // the first exception a task threw
  std::condition_variable done;
};

namespace {

std::size_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(usable_cpus() - 1);
  return pool;
}

void WorkerPool::run_claimed(Batch& batch, std::size_t index, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    (*batch.task)(index);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !batch.error) batch.error = error;
  // Notified with the lock held: the caller cannot wake, return and free the batch before this
  // thread has let go of it.
  if (++batch.finished == batch.count) batch.done.notify_all();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to claim
    Batch& batch = *queue_.front();
    const std::size_t index = batch.next++;
    if (batch.next == batch.count) queue_.pop_front();
    run_claimed(batch, index, lock);
  }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  Batch batch(task, count);
  std::unique_lock lock(mutex_);
  if (count > 1 && !threads_.empty()) {
    queue_.push_back(&batch);
    wake_.notify_all();
  }
  // The caller claims tasks of its own batch until none is left, then waits for the others.
  while (batch.next < batch.count) {
    const std::size_t index = batch.next++;
    if (batch.next == batch.count) std::erase(queue_, &batch);
    run_claimed(batch, index, lock);
  }
  batch.done.wait(lock, [&] { return batch.finished == batch.count; });
  lock.unlock();
  if (batch.error) std::rethrow_exception(batch.error);
}

}  // namespace morvane
