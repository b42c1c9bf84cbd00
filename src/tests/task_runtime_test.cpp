// The task runtime: failed bodies, work that cannot be started, the outstanding counts, and the
// limit and order of blocking work.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend_fixtures.hpp"
#include "platform/runtime/task_runtime.hpp"

namespace morvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::threads_up_to;

// Results of blocking bodies as they arrive, in arrival order.
class Collected {
 public:
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(text));
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 1min, [&] { return items_.size() >= count; }))
        << "only " << items_.size() << " of " << count << " results arrived";
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> items_;
};

auto recorder(Collected& out) {
  return [&out](Result<std::string> r) { out.add(r.ok() ? "ok:" + *r : "failed:" + r.error()); };
}

TEST(TaskRuntime, AFailingBodyBecomesAFailedResult) {
  TaskRuntime rt({1, 2});
  Collected results;
  ASSERT_TRUE(rt.spawn([] { throw std::runtime_error("a task's own failure"); }));
  ASSERT_TRUE(rt.spawn_blocking<std::string>(
      []() -> Result<std::string> { throw std::runtime_error("boom"); }, recorder(results)));
  ASSERT_TRUE(
      rt.spawn_blocking<std::string>([]() -> Result<std::string> { throw 42; }, recorder(results)));
  ASSERT_TRUE(rt.spawn_blocking<std::string>(
      []() -> Result<std::string> { return std::string("fine"); }, recorder(results)));
  auto all = results.wait_for(3);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"failed:The task ended abnormally",
                                           "failed:The task ended abnormally: boom", "ok:fine"}));
  testing::expect_idle(rt);
}

TEST(TaskRuntime, WorkThatCannotStartIsRefusedWithTheReason) {
  std::atomic<int> started{0};
  TaskRuntime rt({2, 2}, threads_up_to(0, started));
  std::atomic<int> ran{0};
  Status task = rt.spawn([&] { ++ran; });
  Status blocking =
      rt.spawn_blocking<int>([&]() -> Result<int> { return ++ran; }, [&](Result<int>) { ++ran; });
  const std::string reason =
      "The task could not be started: Resource temporarily unavailable (os error 11)";
  ASSERT_FALSE(task.ok());
  EXPECT_EQ(task.error(), reason);
  ASSERT_FALSE(blocking.ok());
  EXPECT_EQ(blocking.error(), reason);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(rt.load().tasks, 0u);
  EXPECT_EQ(rt.load().blocking, 0u);
}

TEST(TaskRuntime, APoolWithAThreadTakesWorkThatFindsNoNewThread) {
  // One thread in all: the blocking pool gets it, the task pool none. Every body still runs, and
  // its result, finding no task thread, is handed over on the blocking thread itself.
  std::atomic<int> started{0};
  TaskRuntime rt({2, 4}, threads_up_to(1, started));
  Collected results;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(rt.spawn_blocking<std::string>(
        [i]() -> Result<std::string> { return std::to_string(i); }, recorder(results)));
  }
  EXPECT_EQ(results.wait_for(10).size(), 10u);
  EXPECT_EQ(started.load(), 1);
  EXPECT_FALSE(rt.spawn([] {}).ok());
  testing::expect_idle(rt);
}

TEST(TaskRuntime, BlockingWorkRunsAtMostPoolSizeAtOnceAndInOrder) {
  EXPECT_EQ(default_runtime_sizes().blocking_threads,
            std::max(1u, std::thread::hardware_concurrency()));

  // Three at a time: bodies that overlap never number more than three.
  {
    TaskRuntime rt({2, 3});
    std::atomic<int> running{0}, most{0};
    Collected results;
    for (int i = 0; i < 24; ++i) {
      ASSERT_TRUE(rt.spawn_blocking<std::string>(
          [&]() -> Result<std::string> {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(5ms);
            --running;
            return std::string();
          },
          recorder(results)));
    }
    results.wait_for(24);
    EXPECT_LE(most.load(), 3);
    testing::expect_idle(rt);
  }
  // One at a time: bodies start in the order they were handed over.
  {
    TaskRuntime rt({2, 1});
    std::vector<int> order;
    Collected results;
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(rt.spawn_blocking<std::string>(
          [&order, i]() -> Result<std::string> {
            order.push_back(i);
            return std::string();
          },
          recorder(results)));
    }
    results.wait_for(50);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
  }
}

}  // namespace
}  // namespace morvane::runtime
