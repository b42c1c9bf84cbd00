#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

const std::set<std::string> kGranted = {"plugin:dialog|open",    "plugin:dialog|save",
                                        "plugin:event|emit_to",  "plugin:event|listen",
                                        "plugin:event|unlisten", "plugin:webview|get_all_webviews"};

TEST(PermissionCatalogue, HoldsAnAllowAndADenyPermissionForEveryCommand) {
  const auto catalogue = built_in_permission_catalogue();
  EXPECT_EQ(catalogue.size(), 12u);
  EXPECT_TRUE(catalogue.at("core").permissions.empty());
  for (const auto& [name, group] : catalogue) {
    for (const auto& [id, permission] : group.permissions) {
      EXPECT_EQ(id, permission.identifier);
      const bool allow = id.rfind("allow-", 0) == 0;
      const auto& commands = allow ? permission.allow : permission.deny;
      ASSERT_EQ(commands.size(), 1u) << name << ":" << id;
      EXPECT_TRUE((allow ? permission.deny : permission.allow).empty());
      const std::string twin = (allow ? "deny-" : "allow-") + permission_suffix(commands[0]);
      EXPECT_TRUE(group.permissions.count(twin)) << name << ":" << twin;
    }
    for (const auto& member : group.default_set) {
      if (name == "core") {
        EXPECT_TRUE(catalogue.count(member.substr(0, member.rfind(':')))) << member;
      } else {
        EXPECT_TRUE(group.permissions.count(member)) << name << ":" << member;
      }
    }
  }
  EXPECT_EQ(permission_suffix("emit_to"), "emit-to");
  EXPECT_EQ(command_key("core:event", "emit_to"), "plugin:event|emit_to");
  EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
}

TEST(MainWindowCapability, ResolvesToExactlyTheSixGrants) {
  const auto allowed =
      resolve_capability(built_in_permission_catalogue(), main_window_capability());
  ASSERT_TRUE(allowed.ok()) << allowed.error();
  std::set<std::string> keys;
  for (const auto& [key, grants] : *allowed) {
    keys.insert(key);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_EQ(grants[0].context, CallContext::Local);
  }
  EXPECT_EQ(keys, kGranted);
}

TEST(MainWindowCapability, AllowsOnlyGrantedCommandsFromMainAndLocalPages) {
  const auto allowed =
      resolve_capability(built_in_permission_catalogue(), main_window_capability());
  ASSERT_TRUE(allowed.ok());
  struct Case {
    const char* key;
    const char* window;
    CallContext context;
    bool expected;
  };
  const Case cases[] = {
      {"plugin:dialog|open", "main", CallContext::Local, true},
      {"plugin:dialog|save", "main", CallContext::Local, true},
      {"plugin:event|listen", "main", CallContext::Local, true},
      {"plugin:event|unlisten", "main", CallContext::Local, true},
      {"plugin:event|emit_to", "main", CallContext::Local, true},
      {"plugin:webview|get_all_webviews", "main", CallContext::Local, true},
      {"plugin:dialog|open", "main", CallContext::Remote, false},
      {"plugin:dialog|open", "other", CallContext::Local, false},
      {"plugin:dialog|open", "mainx", CallContext::Local, false},
      {"plugin:dialog|ask", "main", CallContext::Local, false},
      {"plugin:event|emit", "main", CallContext::Local, false},
      {"plugin:window|close", "main", CallContext::Local, false},
      {"plugin:window|set_size", "main", CallContext::Local, false},
      {"plugin:path|resolve_directory", "main", CallContext::Local, false},
      {"plugin:updater|check", "main", CallContext::Local, false},
      {"plugin:updater|download_and_install", "main", CallContext::Local, false},
      {"plugin:Dialog|open", "main", CallContext::Local, false},
      {"backend_status", "main", CallContext::Local, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_allowed(*allowed, c.key, c.window, c.context), c.expected)
        << c.key << " from " << c.window;
  }
}

TEST(ResolveCapability, RefusesUnknownPermissionsAndBadPatterns) {
  const auto catalogue = built_in_permission_catalogue();
  for (const char* bad : {"core:event:allow-fly", "nothing:allow-open", "allow-open"}) {
    Capability capability = main_window_capability();
    capability.permissions.push_back(bad);
    EXPECT_FALSE(resolve_capability(catalogue, capability).ok()) << bad;
  }
  Capability capability = main_window_capability();
  capability.windows = {"ma[in"};
  EXPECT_FALSE(resolve_capability(catalogue, capability).ok());
}

TEST(Glob, MatchesWindowLabels) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"ma*", "main", true},
      {"*", "", true},
      {"m?in", "main", true},
      {"m[a-c]in", "mbin", true},
      {"m[!a]in", "main", false},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
  }
  EXPECT_TRUE(valid_glob("main"));
  EXPECT_FALSE(valid_glob("ma[in"));
  EXPECT_FALSE(valid_glob("trailing\\"));
}

}  // namespace
}  // namespace morvane
