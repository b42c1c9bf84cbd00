// The shipped build takes no update setting from the environment (only the automation build does,
// for tests against a local server).

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/shell/shell.hpp"

namespace morvane::shell {
namespace {

TEST(UpdateOverrides, TheShippedBuildReadsNone) {
  setenv("MORVANE_UPDATE_ENDPOINT", "https://127.0.0.1:1/latest.json", 1);
  setenv("MORVANE_UPDATE_PUBKEY", "key", 1);
  setenv("MORVANE_UPDATE_CA_FILE", "/tmp/ca.pem", 1);
  const UpdateOverrides overrides = automation_update_overrides();
  EXPECT_FALSE(overrides.endpoint);
  EXPECT_FALSE(overrides.pubkey);
  EXPECT_FALSE(overrides.ca_file);
}

}  // namespace
}  // namespace morvane::shell
