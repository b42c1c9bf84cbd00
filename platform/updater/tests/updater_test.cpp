// The updater against a real HTTPS server on 127.0.0.1 with a throwaway certificate, and releases
// signed by the minisign tool with throwaway keys. Nothing leaves the loopback.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/tests/release_server.hpp"
#include "platform/updater/updater.hpp"

namespace morvane::updater {
namespace {

using namespace testing;

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.start();
    ASSERT_NE(server_.port(), 0);
  }

  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return server_.url(path, host);
  }
  void route(const std::string& path, Json how) { server_.route(path, std::move(how)); }
  std::string body_file(const std::string& name, const std::string& content) {
    return server_.body_file(name, content);
  }
  template <class... Args>
  std::string sign(Args&&... args) {
    return server_.sign(std::forward<Args>(args)...);
  }
  Settings settings(const std::string& endpoint) { return server_.settings(endpoint); }

  // Serves `content` at /release.bin as `how` says; answers the route.
  Json serve_release(Json how, const std::string& content) {
    how["file"] = body_file("release.bin", content);
    route("/release.bin", how);
    return how;
  }

  Updater updater(const std::string& endpoint = "") {
    auto u = Updater::obtain(settings(endpoint.empty() ? url("/latest.json") : endpoint));
    EXPECT_TRUE(u) << (u ? "" : u.error());
    return std::move(u).value();
  }

  // Publishes the release and answers it as the check finds it.
  Release publish(const std::string& version, const std::string& content,
                  const std::string& signature) {
    server_.publish(version, content, signature);
    auto found = updater().check();
    EXPECT_TRUE(found && found->has_value()) << (found ? "no release" : found.error());
    return found && found->has_value() ? **found : Release{};
  }

  struct Seen {
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
    int finished = 0;
  };

  Result<fs::path> install(const Release& release, Seen& seen) {
    return install(release, seen, settings(url("/latest.json")));
  }
  Result<fs::path> install(const Release& release, Seen& seen, const Settings& s) {
    return Updater::obtain(s)->download_and_install(
        release,
        [&](std::uint64_t length, std::optional<std::uint64_t> total) {
          seen.chunks.emplace_back(length, total);
        },
        [&] { ++seen.finished; });
  }

  ReleaseServer server_;
};

// ---- Obtaining the updater ----

TEST(UpdaterObtain, PlaceholderAndNonHttpsEndpointsAreRefusedBeforeAnyLookup) {
  const struct {
    const char* endpoint;
    const char* error;
  } cases[] = {
      {"https://updates.invalid/morvane/latest.json", kNoEndpoint},
      {"https://UPDATES.Invalid./latest.json", kNoEndpoint},
      {"https://invalid/latest.json", kNoEndpoint},
      {"", kNoEndpoint},
      {"http://127.0.0.1/latest.json",
       "The update endpoint \"http://127.0.0.1/latest.json\" is not an HTTPS address"},
      {"not a url", "The update endpoint \"not a url\" is not a valid address"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.endpoint = c.endpoint;
    auto u = Updater::obtain(s);
    ASSERT_FALSE(u) << c.endpoint;
    EXPECT_EQ(u.error(), c.error) << c.endpoint;
  }
  Settings s;
  s.endpoint = "https://invalid.example.org/latest.json";
  EXPECT_TRUE(Updater::obtain(s));
}

// ---- The manifest's date ----

TEST(ReleaseDate, ParsesRfc3339AndRefusesOtherText) {
  auto d = parse_rfc3339("2026-02-28T09:05:03.25-03:30");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, 2026);
  EXPECT_EQ(d->month, 2u);
  EXPECT_EQ(d->day, 28u);
  EXPECT_EQ(d->hour, 9u);
  EXPECT_EQ(d->second, 3u);
  EXPECT_EQ(d->nanosecond, 250'000'000u);
  EXPECT_EQ(d->offset_seconds, -(3 * 3600 + 30 * 60));
  auto z = parse_rfc3339("2024-02-29t23:59:59.1234567891z");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->nanosecond, 123'456'789u);
  EXPECT_EQ(z->offset_seconds, 0);
  for (const char* bad :
       {"2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01",
        "2026-01-01T00:00:00", "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00+0100",
        "2026-01-01T00:00:00Zjunk", "26-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

// ---- Checking ----

TEST_F(UpdaterTest, CheckAnswersOnlyANewerRelease) {
  const std::string sig = "untrusted comment: x\n";
  const struct {
    std::string version;
    bool newer;
  } cases[] = {
      {"0.4.0", false},         {"0.3.9", false}, {"0.4.0-rc.1", false},
      {"0.4.0+build.7", false}, {"0.4.1", true},  {"1.0.0-alpha", true},
  };
  for (const auto& c : cases) {
    Json manifest = {
        {"version", c.version},
        {"platforms", {{"linux-x86_64", {{"url", url("/r.bin")}, {"signature", sig}}}}}};
    route("/latest.json", {{"file", body_file("latest.json", manifest.dump())}});
    auto found = updater().check();
    ASSERT_TRUE(found) << c.version << ": " << found.error();
    EXPECT_EQ(found->has_value(), c.newer) << c.version;
  }
}

TEST_F(UpdaterTest, CheckReadsNotesAndDateWhenPresent) {
  Json manifest = {
      {"version", "0.5.0"},
      {"notes", "Faster previews.\nFewer crashes."},
      {"pub_date", "2026-03-01T09:05:03.25Z"},
      {"platforms", {{"linux-x86_64", {{"url", url("/r.bin")}, {"signature", "sig text"}}}}}};
  route("/latest.json", {{"file", body_file("latest.json", manifest.dump())}});
  auto found = updater().check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  const Release& r = **found;
  EXPECT_EQ(r.version, "0.5.0");
  EXPECT_EQ(r.notes, "Faster previews.\nFewer crashes.");
  ASSERT_TRUE(r.pub_date);
  EXPECT_EQ(r.pub_date->hour, 9u);
  EXPECT_EQ(r.url, url("/r.bin"));
  EXPECT_EQ(r.signature, "sig text");

  manifest.erase("notes");
  manifest["pub_date"] = nullptr;
  route("/latest.json", {{"file", body_file("latest.json", manifest.dump())}});
  found = updater().check();
  ASSERT_TRUE(found && found->has_value());
  EXPECT_FALSE((*found)->notes);
  EXPECT_FALSE((*found)->pub_date);
}

TEST_F(UpdaterTest, BrokenManifestsFailWithAClearText) {
  const Json platform = {{"linux-x86_64", {{"url", "https://127.0.0.1/r"}, {"signature", "s"}}}};
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"<html>not json</html>", "Invalid update manifest: not JSON"},
      {"[1, 2]", "Invalid update manifest: not a JSON object"},
      {std::string(500000, '['), "Invalid update manifest: not JSON"},
      {std::string(400000, '[') + std::string(400000, ']'),
       "Invalid update manifest: not a JSON object"},
      {R"({"notes": "x"})", "Invalid update manifest: has no text `version`"},
      {R"({"version": 5})", "Invalid update manifest: has no text `version`"},
      {R"({"version": "five"})",
       "Invalid update manifest: `version` \"five\" is not a semantic version"},
      {R"({"version": "0.5"})",
       "Invalid update manifest: `version` \"0.5\" is not a semantic version"},
      {R"({"version": "0.5.0", "notes": ["x"]})", "Invalid update manifest: `notes` is not text"},
      {R"({"version": "0.5.0", "pub_date": "yesterday"})",
       "Invalid update manifest: `pub_date` \"yesterday\" is not an RFC 3339 date-time"},
      // Quoted text from the manifest is shortened.
      {R"({"version": ")" + std::string(10000, '9') + R"("})",
       "Invalid update manifest: `version` \"" + std::string(64, '9') +
           "\u2026\" is not a semantic version"},
      {R"({"version": "0.5.0", "pub_date": ")" + std::string(10000, '7') + R"("})",
       "Invalid update manifest: `pub_date` \"" + std::string(64, '7') +
           "\u2026\" is not an RFC 3339 date-time"},
      {R"({"version": "0.5.0"})", "Invalid update manifest: `platforms` is not an object"},
      {R"({"version": "0.5.0", "platforms": {"windows-x86_64": {}}})",
       "Invalid update manifest: no release for linux-x86_64"},
      {R"({"version": "0.5.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
       "Invalid update manifest: the linux-x86_64 release has no text `url`"},
      {R"({"version": "0.5.0", "platforms": {"linux-x86_64": {"url": "http://h/r", "signature": "s"}}})",
       "Invalid update manifest: the linux-x86_64 release address is not an HTTPS address"},
      {R"({"version": "0.5.0", "platforms": {"linux-x86_64": {"url": "https://h/r"}}})",
       "Invalid update manifest: the linux-x86_64 release has no text `signature`"},
  };
  for (const auto& c : cases) {
    route("/latest.json", {{"file", body_file("latest.json", c.body)}});
    auto found = updater().check();
    ASSERT_FALSE(found) << c.body;
    EXPECT_EQ(found.error(), c.error) << c.body;
  }
}

TEST_F(UpdaterTest, HostileOrUnreachableEndpointsFailWithinBounds) {
  const std::string good = R"({"version": "0.1.0"})";
  route("/big.json", {{"file", body_file("big.json", std::string(2 << 20, ' ') + good)}});
  route("/endless.json", {{"mode", "endless"}});
  route("/big-nolength.json", {{"file", "big.json"}, {"mode", "nolength"}});
  route("/to-http",
        {{"mode", "redirect"},
         {"status", 302},
         {"location", "http://127.0.0.1:" + std::to_string(server_.port()) + "/good.json"}});
  route("/to-https", {{"mode", "redirect"}, {"status", 301}, {"location", url("/good.json")}});
  route("/good.json", {{"file", body_file("good.json", good)}});
  route("/silent.json", {{"mode", "silent"}});

  const struct {
    std::string endpoint;
    std::string error;  // empty: the check succeeds
  } cases[] = {
      {url("/to-https"), ""},
      {url("/big.json"), "The server sent more than 1 MiB for the update manifest"},
      {url("/big-nolength.json"), "The server sent more than 1 MiB for the update manifest"},
      {url("/endless.json"), "The server sent more than 1 MiB for the update manifest"},
      {url("/missing.json"), "The update server answered HTTP 404 for the update manifest"},
      {url("/to-http"),
       "Could not fetch the update manifest: the server redirected to an address that is not "
       "HTTPS"},
      {url("/good.json", "localhost"), "Could not fetch the update manifest: "},
      {"https://127.0.0.1:1/latest.json", "Could not fetch the update manifest: "},
      {url("/silent.json"), "Could not fetch the update manifest: Operation too slow"},
  };
  for (const auto& c : cases) {
    auto found = updater(c.endpoint).check();
    if (c.error.empty()) {
      EXPECT_TRUE(found) << c.endpoint << ": " << found.error();
      continue;
    }
    ASSERT_FALSE(found) << c.endpoint;
    EXPECT_EQ(found.error().substr(0, c.error.size()), c.error) << found.error();
  }
}

TEST_F(UpdaterTest, TheManifestMustArriveWithinTheDeadline) {
  // 24 bytes, one every 0.15 s: never silent for long, but 3.6 s in all, longer than the 2 s stall
  // limit of these settings.
  const std::string manifest = "    " + std::string(R"({"version": "0.1.0"})");
  route("/slow.json",
        {{"mode", "trickle"}, {"pause", 0.15}, {"file", body_file("slow.json", manifest)}});
  const struct {
    const char* name;
    std::chrono::seconds deadline;
    std::string error;  // empty: the check succeeds
  } cases[] = {
      {"trickled past the deadline", std::chrono::seconds(1),
       "Could not fetch the update manifest: the server did not send it within 1 second"},
      {"slow but steady, within the deadline", std::chrono::seconds(10), ""},
  };
  for (const auto& c : cases) {
    Settings s = settings(url("/slow.json"));
    s.manifest_deadline = c.deadline;
    auto found = Updater::obtain(s)->check();
    if (c.error.empty()) {
      EXPECT_TRUE(found) << c.name << ": " << found.error();
      continue;
    }
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error(), c.error) << c.name;
  }
}

TEST_F(UpdaterTest, OnlyTrustedCertificatesAreAccepted) {
  route("/good.json", {{"file", body_file("good.json", R"({"version": "0.1.0"})")}});
  Settings s = settings(url("/good.json"));
  s.extra_ca_file.clear();
  auto found = Updater::obtain(s)->check();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("Could not fetch the update manifest: ")) << found.error();
}

// ---- Download, verification and the installer ----

TEST_F(UpdaterTest, ProgressFollowsTheChunksAsTheyArrive) {
  const std::string content = "0123456789";
  Release release = publish("0.5.0", content, sign("r.bin", content, "version:0.5.0"));
  const struct {
    Json route;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
  } cases[] = {
      {{{"chunks", {4, 4, 2}}}, {{4, 10}, {4, 10}, {2, 10}}},
      {{{"chunks", {4, 4, 2}}, {"mode", "nolength"}},
       {{4, std::nullopt}, {4, std::nullopt}, {2, std::nullopt}}},
  };
  for (const auto& c : cases) {
    const Json how = serve_release(c.route, content);
    Seen seen;
    // The bytes are no program: everything up to the start of the installer succeeds.
    auto started = install(release, seen);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("The update installer could not be started: "))
        << started.error();
    EXPECT_EQ(seen.chunks, c.chunks) << how.dump();
    EXPECT_EQ(seen.finished, 1);
  }
}

TEST_F(UpdaterTest, AVerifiedInstallerRunsInAPrivateFolderWithTheInstallMode) {
  const std::string record = (server_.dir() / "record").string();
  const std::string script = "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" + record +
                             ".tmp'\nps -o sid= -p $$ | tr -d ' ' >> '" + record + ".tmp'\nmv '" +
                             record + ".tmp' '" + record + "'\n";
  for (const std::string flags : {"", "-l"}) {  // prehashed and legacy signatures
    fs::remove(record);
    Release release =
        publish("0.5.0", script,
                sign("r.bin", script, "timestamp:1\tversion:0.5.0 file:r", "release.key", flags));
    Seen seen;
    auto started = install(release, seen);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(seen.finished, 1);
    for (int i = 0; i < 200 && !fs::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::string recorded = read_text(record);
    EXPECT_TRUE(recorded.starts_with("--install-mode=basicUi|1")) << recorded;
    // Its own session: the session id is the installer's own process, not ours.
    EXPECT_NE(recorded.substr(recorded.find('|') + 2), std::to_string(getsid(0)) + "\n");
    struct stat file {
    }, folder{};
    ASSERT_EQ(stat(started->c_str(), &file), 0);
    ASSERT_EQ(stat(started->parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(read_text(*started), script);
  }
}

TEST_F(UpdaterTest, NothingThatFailsVerificationIsWrittenOrStarted) {
  const std::string content = "#!/bin/sh\ntouch ran\n";
  const struct {
    std::string name;
    std::string signature;
    std::string version;
    std::string error;
  } cases[] = {
      {"another file's signature", sign("other.bin", "something else", "version:0.5.0"), "0.5.0",
       "The release signature does not match the downloaded installer"},
      {"another version", sign("r.bin", content, "version:0.4.9 version:0.5.0.1"), "0.5.0",
       "The release signature was made for another version than 0.5.0"},
      {"a long version", sign("r.bin", content, "version:0.5.0"),
       "0.5.0-" + std::string(10000, 'a'),
       "The release signature was made for another version than 0.5.0-" + std::string(58, 'a') +
           "\u2026"},
      {"no version", sign("r.bin", content, "timestamp:1 file:r.bin"), "0.5.0",
       "The release signature names no version"},
      {"a prefix only", sign("r.bin", content, "xversion:0.5.0"), "0.5.0",
       "The release signature names no version"},
      {"another key", sign("r.bin", content, "version:0.5.0", "other.key"), "0.5.0",
       "The release is signed with another key than this build's update key"},
      {"not a signature", "hello", "0.5.0", "The release signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    Release release = publish(c.version, content, c.signature);
    Seen seen;
    auto started = install(release, seen);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error(), c.error) << c.name;
    EXPECT_EQ(seen.finished, 1) << c.name;
  }
  // A trusted comment changed after signing breaks the global signature.
  std::string forged = sign("r.bin", content, "version:0.4.0");
  forged.replace(forged.find("version:0.4.0"), 13, "version:0.5.0");
  Release release = publish("0.5.0", content, forged);
  Seen seen;
  auto started = install(release, seen);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "The trusted comment of the release signature does not verify");

  for (const auto& entry : fs::directory_iterator(server_.dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("morvane-update-")) << entry.path();
  }
  EXPECT_FALSE(fs::exists(server_.dir() / "ran"));
}

TEST_F(UpdaterTest, BrokenDownloadsFailBeforeVerification) {
  const std::string content = "0123456789abcdef";
  Release release = publish("0.5.0", content, sign("r.bin", content, "version:0.5.0"));
  const struct {
    Json route;
    std::string error;
  } cases[] = {
      {{{"mode", "drop"}, {"chunks", {4, 4}}}, "Could not fetch the update: "},
      {{{"status", 403}}, "The update server answered HTTP 403 for the update"},
      {{{"announce", 600ull << 20}}, "The server sent more than 512 MiB for the update"},
      {{{"mode", "silent"}}, "Could not fetch the update: Operation too slow"},
  };
  for (const auto& c : cases) {
    const Json how = serve_release(c.route, content);
    Seen seen;
    auto started = install(release, seen);
    ASSERT_FALSE(started) << how.dump();
    EXPECT_TRUE(started.error().starts_with(c.error)) << started.error();
    EXPECT_EQ(seen.finished, 0);
  }
}

TEST_F(UpdaterTest, TheDownloadMustKeepAMinimumAverageRate) {
  const std::string content(3072, 'x');
  Release release = publish("0.5.0", content, sign("r.bin", content, "version:0.5.0"));
  const struct {
    const char* name;
    Json route;
    std::string error;
    int finished;
  } cases[] = {
      // 640 bytes a second, never silent: 4.8 s in all.
      {"trickled",
       {{"mode", "trickle"}, {"step", 64}, {"pause", 0.1}},
       "Could not fetch the update: the server sent less than 1 KiB/s over 1 second",
       0},
      // 2 KiB a second over several spans: the download arrives (the bytes are no program).
      {"steady",
       {{"mode", "trickle"}, {"step", 512}, {"pause", 0.25}},
       "The update installer could not be started: ",
       1},
  };
  for (const auto& c : cases) {
    serve_release(c.route, content);
    Settings s = settings(url("/latest.json"));
    s.download_min_rate = 1024;
    s.download_rate_window = std::chrono::seconds(1);
    Seen seen;
    auto started = install(release, seen, s);
    ASSERT_FALSE(started) << c.name;
    EXPECT_TRUE(started.error().starts_with(c.error)) << c.name << ": " << started.error();
    EXPECT_EQ(seen.finished, c.finished) << c.name;
  }
}

TEST_F(UpdaterTest, AnEmptyDownloadSendsNoChunkButFinishes) {
  Release release = publish("0.5.0", "", sign("r.bin", "", "version:0.5.0"));
  Seen seen;
  auto started = install(release, seen);
  ASSERT_FALSE(started);  // an empty file is no program
  EXPECT_TRUE(seen.chunks.empty());
  EXPECT_EQ(seen.finished, 1);
}

TEST(Minisign, RefusesMalformedKeys) {
  const std::vector<std::uint8_t> data = {1, 2, 3};
  for (const char* key : {"", "not base64!", "aGVsbG8=",
                          // a well-formed file whose key line is too short
                          "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo="}) {
    Status s = verify_minisign(data, "", key, std::nullopt);
    ASSERT_FALSE(s) << key;
    EXPECT_EQ(s.error(), "The update public key is not a minisign public key") << key;
  }
}

}  // namespace
}  // namespace morvane::updater
