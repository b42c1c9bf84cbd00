#include "app/startup.hpp"
#include "backend/app_events.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(ConfigThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  pthread_t caller = pthread_self();
  pthread_t worker{};
  const auto outcome = build_config_on_thread([&]() -> Result<AppConfig> {
    worker = pthread_self();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return build_app_config(FrontendAssetTable{}, {});
  });
  ASSERT_TRUE(outcome.config.has_value()) << outcome.error;
  EXPECT_EQ(outcome.config->identity.product_name, "Morvane");
  EXPECT_FALSE(pthread_equal(caller, worker));
  EXPECT_GE(stack, kConfigThreadStack);
  EXPECT_STREQ(name, "morvane-config");
}

TEST(ConfigThread, ReportsAFailedOrThrowingBuild) {
  const auto failed = build_config_on_thread([]() -> Result<AppConfig> { return fail("bad"); });
  EXPECT_FALSE(failed.config.has_value());
  EXPECT_FALSE(failed.thread_not_created);
  EXPECT_EQ(failed.error, "creating the built-in configuration failed: bad");

  const auto thrown = build_config_on_thread(
      []() -> Result<AppConfig> { throw std::runtime_error("out of memory"); });
  EXPECT_FALSE(thrown.config.has_value());
  EXPECT_EQ(thrown.error, "creating the built-in configuration failed: out of memory");
}

TEST(ConfigThread, ReportsAThreadThatCannotBeCreated) {
  // A stack larger than the address space cannot be given to a thread.
  const auto outcome = build_config_on_thread(
      []() -> Result<AppConfig> { return build_app_config(FrontendAssetTable{}, {}); },
      ~std::size_t{0} & ~std::size_t{0xfff});
  EXPECT_FALSE(outcome.config.has_value());
  EXPECT_TRUE(outcome.thread_not_created);
  EXPECT_EQ(outcome.error.rfind("unable to create thread with 8MiB stack: ", 0), 0u)
      << outcome.error;
  EXPECT_NE(outcome.error.find(" (os error "), std::string::npos) << outcome.error;
}

TEST(StartFailure, Report) {
  EXPECT_EQ(start_failure_report("cannot open the display"),
            "Failed to start Morvane: cannot open the display");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(EventSink, DeliversOnlyWhileInstalled) {
  std::vector<std::string> seen;
  emit_app_event("update-progress", "{}");
  install_event_sink([&](const std::string& e, const std::string& p) { seen.push_back(e + p); });
  emit_app_event("update-progress", R"({"downloaded":1,"total":null})");
  install_event_sink(nullptr);
  emit_app_event("update-download-finished", "null");
  EXPECT_EQ(seen, std::vector<std::string>{R"(update-progress{"downloaded":1,"total":null})"});
}

}  // namespace
}  // namespace morvane
