// The web processes paint on the CPU exactly when the machine has no GPU render node, and a choice
// already made in the environment is kept.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/gtk_app.hpp"

namespace morvane::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class WebPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("morvane-dri-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    unsetenv(kVariable);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    unsetenv(kVariable);
  }

  // A stand-in for /dev/dri holding `entries` (empty files); no folder at all for nullopt.
  fs::path dri(const std::optional<std::vector<std::string>>& entries) {
    if (!entries) return folder_;
    fs::create_directories(folder_);
    for (const auto& name : *entries) std::ofstream(folder_ / name).put('\0');
    return folder_;
  }

  fs::path folder_;
};

TEST_F(WebPainting, ARenderNodeIsTheOnlyGpuSign) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> entries;
    bool render_node;
  };
  const Case cases[] = {
      {"no folder", std::nullopt, false},
      {"empty folder", std::vector<std::string>{}, false},
      {"a card without a render node", std::vector<std::string>{"card0", "by-path"}, false},
      {"a render node", std::vector<std::string>{"card0", "renderD128"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    unsetenv(kVariable);
    const fs::path folder = dri(c.entries);
    EXPECT_EQ(has_render_node(folder), c.render_node);
    choose_web_painting(folder);
    const char* value = getenv(kVariable);
    if (c.render_node) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, "1");
    }
  }
}

TEST_F(WebPainting, AChoiceInTheEnvironmentStays) {
  setenv(kVariable, "0", 1);
  choose_web_painting(dri(std::vector<std::string>{}));
  EXPECT_STREQ(getenv(kVariable), "0");
}

}  // namespace
}  // namespace morvane::shell::gtk
