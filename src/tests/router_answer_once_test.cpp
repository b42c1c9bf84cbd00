// The router answers every invocation it takes exactly once: when answering fails, when its task
// or its blocking work cannot be started, and with many invocations at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/router.hpp"
#include "backend_fixtures.hpp"
#include "platform/runtime/task_runtime.hpp"
#include "router_answers.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

TEST(RouterAnswerOnce, AResolverThatThrowsIsNotCalledAgain) {
  int calls = 0;
  Invocation invocation{"backend_status", nlohmann::json::object(), [&](bool, std::string) {
                          ++calls;
                          throw std::runtime_error("the page went away");
                        }};
  EXPECT_TRUE(route_command(std::move(invocation)));
  EXPECT_EQ(calls, 1);
}

TEST(RouterAnswerOnce, WorkThatCannotStartIsAnsweredWithTheReason) {
  const std::string reason =
      nlohmann::json(
          "The task could not be started: Resource temporarily unavailable (os error 11)")
          .dump();
  const std::vector<std::pair<std::string, nlohmann::json>> heavy = {
      {"run_morvane", {{"request", {{"tool", "capabilities"}}}}},
      {"image_preview", {{"path", "/nowhere/a.png"}}},
      {"mesh_preview", {{"path", "/nowhere/a.glb"}}},
  };
  // No thread at all: the task itself cannot start. One thread, taken by the task pool: the
  // task runs, its blocking work cannot start.
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    std::atomic<int> started{0};
    runtime::TaskRuntime rt({2, 2}, testing::threads_up_to(allowed, started));
    testing::RouterAnswers answers;
    for (std::size_t i = 0; i < heavy.size(); ++i)
      answers.send(heavy[i].first, heavy[i].second, i, &rt);
    answers.send("check_for_update", nlohmann::json::object(), heavy.size(), &rt);
    auto all = answers.wait_all(std::chrono::milliseconds(50));
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(all[i].calls, 1);
      EXPECT_FALSE(all[i].ok);
      if (i < heavy.size() || allowed == 0) {
        EXPECT_EQ(all[i].json, reason);
      }
    }
    testing::expect_idle(rt);
  }
}

class RouterUnderLoad : public testing::BackendTest {};

TEST_F(RouterUnderLoad, TwoHundredInvocationsAtOnceAreEachAnsweredOnce) {
  const fs::path png = write_image("photo.png", 8, 8);
  const std::string missing = (dir_ / "missing.png").string();
  struct Kind {
    std::string command;
    nlohmann::json arguments;
    bool ok;
    std::string answer_start;  // the answer's JSON text starts with it
  };
  const std::vector<Kind> kinds = {
      {"backend_status", {}, true, R"({"available":true,"mode":"native","path":null,)"},
      {"run_morvane",
       {{"request", {{"tool", "capabilities"}}}},
       true,
       R"({"ok":true,"product":"Morvane")"},
      {"run_morvane",
       {{"request", {{"tool", "convert"}, {"input", png.string()}}}},
       true,
       R"({"bytes":)"},
      {"run_morvane", nlohmann::json::object(), false,
       "\"invalid args `request` for command `run_morvane`"},
      {"image_preview", {{"path", png.string()}}, true, "\"data:image/png;base64,iVBORw0KGgo"},
      {"image_preview", {{"path", missing}}, false, "\"No such file or directory (os error 2)"},
      {"export_output",
       {{"source", "a"}},
       false,
       "\"invalid args `destination` for command `export_output`"},
      {"no_such_command", {}, false, "\"Command no_such_command not found\""},
  };
  constexpr std::size_t kCount = 200;
  constexpr std::size_t kSenders = 8;
  runtime::TaskRuntime rt({4, 4});
  testing::RouterAnswers answers;
  std::vector<std::thread> senders;
  for (std::size_t s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (std::size_t i = s; i < kCount; i += kSenders) {
        const Kind& k = kinds[i % kinds.size()];
        answers.send(k.command, k.arguments, i, &rt);
      }
    });
  }
  for (auto& t : senders) t.join();
  auto all = answers.wait_all(std::chrono::milliseconds(50));
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const Kind& k = kinds[i % kinds.size()];
    EXPECT_EQ(all[i].calls, 1);
    EXPECT_EQ(all[i].ok, k.ok) << all[i].json;
    EXPECT_TRUE(all[i].json.starts_with(k.answer_start)) << all[i].json;
  }
  testing::expect_idle(rt);
}

}  // namespace
}  // namespace morvane
