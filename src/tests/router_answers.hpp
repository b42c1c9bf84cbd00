#pragma once
// The router's answers as the router tests see them: one slot per invocation, its last answer and
// how often it was answered.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/router.hpp"
#include "platform/runtime/task_runtime.hpp"

namespace morvane::testing {

class RouterAnswers {
 public:
  struct Answer {
    bool ok = false;
    std::string json;
    int calls = 0;
  };

  // Sends the invocation to the router, on `rt` or else the process-wide runtime; returns the
  // router's verdict. A name the router does not take is answered as the shell answers it.
  bool send(const std::string& command, nlohmann::json arguments, std::size_t slot,
            runtime::TaskRuntime* rt = nullptr) {
    {
      std::lock_guard lock(mutex_);
      if (answers_.size() <= slot) answers_.resize(slot + 1);
    }
    Resolver resolve = [this, slot](bool ok, std::string json) { record(slot, ok, json); };
    Invocation invocation{command, std::move(arguments), std::move(resolve)};
    const bool taken =
        rt ? route_command(std::move(invocation), *rt) : route_command(std::move(invocation));
    if (!taken) record(slot, false, nlohmann::json("Command " + command + " not found").dump());
    return taken;
  }

  // Waits until every slot has been answered (a hang fails after a minute, far beyond any run),
  // then `settle` more, so that a late second answer would be seen too.
  std::vector<Answer> wait_all(std::chrono::milliseconds settle = std::chrono::milliseconds(0)) {
    std::unique_lock lock(mutex_);
    const bool done = changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      for (const Answer& a : answers_) {
        if (a.calls == 0) return false;
      }
      return true;
    });
    EXPECT_TRUE(done) << "an invocation was never answered";
    lock.unlock();
    std::this_thread::sleep_for(settle);
    lock.lock();
    return answers_;
  }

 private:
  void record(std::size_t slot, bool ok, const std::string& json) {
    std::lock_guard lock(mutex_);
    Answer& a = answers_[slot];
    a.ok = ok;
    a.json = json;
    ++a.calls;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

}  // namespace morvane::testing
