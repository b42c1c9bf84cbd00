#include "base/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace morvane {
namespace {

TEST(WorkerPool, RunsEveryTaskOnce) {
  for (std::size_t threads : {0u, 1u, 3u}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.concurrency(), threads + 1);
    for (std::size_t count : {0u, 1u, 2u, 100u}) {
      std::vector<std::atomic<int>> runs(count);
      pool.run(count, [&](std::size_t i) { runs[i]++; });
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << threads << " threads, task " << i << " of " << count;
      }
    }
  }
}

// Four tasks that each wait until all four have started can only end when four threads work on
// one batch at once.
TEST(WorkerPool, TasksRunAtTheSameTime) {
  WorkerPool pool(3);
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  std::atomic<int> met{0};
  pool.run(4, [&](std::size_t) {
    std::unique_lock lock(m);
    ++started;
    cv.notify_all();
    if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == 4; })) met++;
  });
  EXPECT_EQ(met.load(), 4);
}

TEST(WorkerPool, NestedBatchesEnd) {
  WorkerPool pool(2);
  std::atomic<int> inner{0};
  pool.run(8, [&](std::size_t) {
    pool.run(8, [&](std::size_t) { pool.run(3, [&](std::size_t) { inner++; }); });
  });
  EXPECT_EQ(inner.load(), 8 * 8 * 3);
}

TEST(WorkerPool, AThrowingTaskIsReportedAfterTheOthersEnd) {
  WorkerPool pool(3);
  std::atomic<int> ended{0};
  try {
    pool.run(50, [&](std::size_t i) {
      if (i == 7) throw std::runtime_error("task 7");
      ended++;
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task 7");
  }
  EXPECT_EQ(ended.load(), 49);
}

}  // namespace
}  // namespace morvane
