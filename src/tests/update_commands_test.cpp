// check_for_update and install_update against a real HTTPS server on 127.0.0.1 with releases
// signed by minisign: the status records, the progress events and the failure texts.

#include "backend/update_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/update_status.hpp"
#include "platform/updater/tests/release_server.hpp"

namespace morvane {
namespace {

using updater::testing::Json;
using updater::testing::ReleaseServer;

TEST(UpdateStatus, WritesSixKeysInOrderWithNulls) {
  UpdateStatus none;
  none.current_version = "0.4.0";
  EXPECT_EQ(serialize_update_status(none),
            R"({"available":false,"currentVersion":"0.4.0","version":null,"notes":null,)"
            R"("pubDate":null,"error":null})");
  UpdateStatus found{
      true,        "0.4.0", "0.5.0", "Line 1\n\"quoted\"\ttab", "2026-03-01 9:05:03.25 +00:00:00",
      std::nullopt};
  EXPECT_EQ(serialize_update_status(found),
            R"({"available":true,"currentVersion":"0.4.0","version":"0.5.0",)"
            R"("notes":"Line 1\n\"quoted\"\ttab","pubDate":"2026-03-01 9:05:03.25 +00:00:00",)"
            R"("error":null})");
}

TEST(UpdateStatus, WritesTheReleaseDate) {
  const struct {
    updater::DateTime date;
    const char* text;
  } cases[] = {
      {{2026, 3, 1, 9, 5, 3, 250'000'000, 0}, "2026-03-01 9:05:03.25 +00:00:00"},
      {{2026, 12, 31, 23, 59, 59, 0, 0}, "2026-12-31 23:59:59.0 +00:00:00"},
      {{2026, 1, 2, 0, 0, 0, 1, -(3 * 3600 + 30 * 60)}, "2026-01-02 0:00:00.000000001 -03:30:00"},
      {{2026, 1, 2, 7, 8, 9, 100'000'000, 5 * 3600 + 45 * 60}, "2026-01-02 7:08:09.1 +05:45:00"},
      {{2026, 1, 2, 7, 8, 9, 0, -30}, "2026-01-02 7:08:09.0 -00:00:30"},
      {{999, 1, 2, 3, 4, 5, 0, 0}, "0999-01-02 3:04:05.0 +00:00:00"},
      {{12345, 1, 2, 3, 4, 5, 0, 0}, "12345-01-02 3:04:05.0 +00:00:00"},
      {{-5, 1, 2, 3, 4, 5, 0, 0}, "-0005-01-02 3:04:05.0 +00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_release_date(c.date), c.text);
}

class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.start();
    ASSERT_NE(server_.port(), 0);
  }

  UpdateContext context(const std::string& identifier = "com.tarnel.morvane") {
    return UpdateContext{identifier, server_.settings(server_.url("/latest.json"))};
  }

  // install_update with its events recorded as "event payload" lines.
  Result<std::filesystem::path> install(std::vector<std::string>& events) {
    return install_update(context(), [&](const std::string& event, const std::string& payload) {
      events.push_back(event + " " + payload);
    });
  }

  ReleaseServer server_;
};

TEST_F(UpdateCommandsTest, CheckReportsEveryOutcomeAsAStatus) {
  const std::string sig = server_.sign("r.bin", "x", "version:0.5.0");
  server_.route("/broken.json", {{"file", server_.body_file("broken.json", "{not json")}});
  const struct {
    const char* name;
    std::string version;  // published; empty for none
    Json extra;
    std::string endpoint;
    std::string expected;
  } cases[] = {
      {"not newer",
       "0.4.0",
       {},
       "",
       R"({"available":false,"currentVersion":"0.4.0","version":null,"notes":null,)"
       R"("pubDate":null,"error":null})"},
      {"newer with notes and date",
       "0.5.0",
       {{"notes", "Fixes."}, {"pub_date", "2026-03-01T09:05:03.25-03:30"}},
       "",
       R"({"available":true,"currentVersion":"0.4.0","version":"0.5.0","notes":"Fixes.",)"
       R"("pubDate":"2026-03-01 9:05:03.25 -03:30:00","error":null})"},
      {"newer without notes and date",
       "0.5.0",
       {},
       "",
       R"({"available":true,"currentVersion":"0.4.0","version":"0.5.0","notes":null,)"
       R"("pubDate":null,"error":null})"},
      {"a whole second",
       "0.5.0",
       {{"pub_date", "2026-03-01T10:00:00Z"}},
       "",
       R"({"available":true,"currentVersion":"0.4.0","version":"0.5.0","notes":null,)"
       R"("pubDate":"2026-03-01 10:00:00.0 +00:00:00","error":null})"},
      {"not JSON",
       "",
       {},
       server_.url("/broken.json"),
       R"({"available":false,"currentVersion":"0.4.0","version":null,"notes":null,)"
       R"("pubDate":null,"error":"Invalid update manifest: not JSON"})"},
      {"the placeholder endpoint",
       "",
       {},
       "https://updates.invalid/morvane/latest.json",
       R"({"available":false,"currentVersion":"0.4.0","version":null,"notes":null,)"
       R"("pubDate":null,"error":"No update endpoint is configured for this build."})"},
  };
  for (const auto& c : cases) {
    if (!c.version.empty()) server_.publish(c.version, "x", sig, c.extra);
    UpdateContext ctx = context();
    if (!c.endpoint.empty()) ctx.settings.endpoint = c.endpoint;
    EXPECT_EQ(serialize_update_status(check_for_update(ctx)), c.expected) << c.name;
  }

  // Unreachable: resolved with the updater's text.
  UpdateContext unreachable = context();
  unreachable.settings.endpoint = "https://127.0.0.1:1/latest.json";
  UpdateStatus status = check_for_update(unreachable);
  EXPECT_FALSE(status.available);
  ASSERT_TRUE(status.error);
  EXPECT_TRUE(status.error->starts_with("Could not fetch the update manifest: ")) << *status.error;
  EXPECT_FALSE(status.version || status.notes || status.pub_date);
}

TEST_F(UpdateCommandsTest, DevelopmentIdentifiersSkipTheCheck) {
  server_.publish("0.5.0", "x", "sig");
  const struct {
    const char* identifier;
    bool checks;
  } cases[] = {{"com.tarnel.morvane.dev", false},
               {".dev", false},
               {"dev", true},
               {"com.tarnel.morvane.DEV", true},
               {"", true}};
  for (const auto& c : cases) {
    const std::string before = server_.requests();
    UpdateStatus status = check_for_update(context(c.identifier));
    EXPECT_EQ(status.current_version, "0.4.0");
    EXPECT_EQ(status.available, c.checks) << c.identifier;
    EXPECT_EQ(server_.requests() != before, c.checks) << c.identifier;
    if (!c.checks) {
      EXPECT_FALSE(status.version || status.notes || status.pub_date || status.error);
    }
  }
}

TEST_F(UpdateCommandsTest, InstallSendsOneProgressEventPerChunk) {
  const std::string content = "0123456789";
  const std::string sig = server_.sign("r.bin", content, "version:0.5.0");
  const struct {
    Json route;
    std::vector<std::string> events;
  } cases[] = {
      {{{"chunks", {4, 4, 2}}},
       {R"(update-progress {"downloaded":4,"total":10})",
        R"(update-progress {"downloaded":8,"total":10})",
        R"(update-progress {"downloaded":10,"total":10})", "update-download-finished null"}},
      {{{"chunks", {4, 4, 2}}, {"mode", "nolength"}},
       {R"(update-progress {"downloaded":4,"total":null})",
        R"(update-progress {"downloaded":8,"total":null})",
        R"(update-progress {"downloaded":10,"total":null})", "update-download-finished null"}},
  };
  for (const auto& c : cases) {
    server_.publish("0.5.0", content, sig, {}, c.route);
    std::vector<std::string> events;
    auto started = install(events);  // the bytes are no program
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("The update installer could not be started"));
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(UpdateCommandsTest, InstallFailuresAndTheirEvents) {
  const std::string content = "0123456789";
  const std::string good = server_.sign("r.bin", content, "version:0.5.0");
  std::vector<std::string> events;

  server_.publish("0.4.0", content, good);
  auto none = install(events);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No update is available.");
  EXPECT_TRUE(events.empty());

  server_.publish("0.5.0", "", server_.sign("empty.bin", "", "version:0.5.0"));
  auto empty = install(events);
  ASSERT_FALSE(empty);
  EXPECT_EQ(events, std::vector<std::string>{"update-download-finished null"});

  events.clear();
  server_.publish("0.5.0", content, server_.sign("r.bin", content, "version:0.5.1"), Json::object(),
                  {{"chunks", {6, 4}}});
  auto wrong = install(events);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "The release signature was made for another version than 0.5.0");
  EXPECT_EQ(events, (std::vector<std::string>{R"(update-progress {"downloaded":6,"total":10})",
                                              R"(update-progress {"downloaded":10,"total":10})",
                                              "update-download-finished null"}));

  // A dropped connection: the events stop and nothing is finished; a second call starts over.
  events.clear();
  server_.publish("0.5.0", content + content, good, Json::object(),
                  {{"mode", "drop"}, {"chunks", {4, 6}}});
  auto dropped = install(events);
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().starts_with("Could not fetch the update: ")) << dropped.error();
  EXPECT_EQ(events, (std::vector<std::string>{R"(update-progress {"downloaded":4,"total":20})",
                                              R"(update-progress {"downloaded":10,"total":20})"}));
  events.clear();
  auto again = install(events);
  ASSERT_FALSE(again);
  EXPECT_EQ(events.front(), R"(update-progress {"downloaded":4,"total":20})");
}

TEST(UpdateCommands, WithoutAContextNoEndpointIsConfigured) {
  std::vector<std::string> events;
  auto started = install_update(
      UpdateContext{}, [&](const std::string& e, const std::string&) { events.push_back(e); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No update endpoint is configured for this build.");
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace morvane
