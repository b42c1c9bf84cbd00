#pragma once
// A throwaway release world for tests: a certificate made by openssl, minisign keys made by the
// minisign tool, and a real HTTPS server on 127.0.0.1 (https_server.py) whose routes the test
// sets. Nothing leaves the loopback.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/updater/updater.hpp"

namespace morvane::updater::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command line in `dir`; fails the test when it does not succeed.
inline void sh(const fs::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && { " + command + "; } > /dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

class ReleaseServer {
 public:
  // Makes the certificate and keys and starts the server; check `port() != 0` afterwards.
  void start() {
    // The loopback server is reached directly, whatever proxy the environment names.
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
    char pattern[] = "/tmp/morvane-release-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    sh(dir_,
       "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
       "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem");
    sh(dir_, "minisign -G -W -p release.pub -s release.key");
    sh(dir_, "minisign -G -W -p other.pub -s other.key");
    sh(dir_, "base64 -w0 release.pub > release.pub.b64");
    pubkey_ = read_text(dir_ / "release.pub.b64");
    routes_ = Json::object();
    save_routes();
    const std::string line = "cd '" + dir_.string() +
                             "' && { python3 '" MORVANE_TEST_HTTPS_SERVER
                             "' cert.pem key.pem routes.json port > server.log 2>&1 & echo $!; }";
    FILE* pipe = popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    ASSERT_EQ(std::fscanf(pipe, "%d", &pid_), 1);
    pclose(pipe);
    for (int i = 0; i < 400 && !fs::exists(dir_ / "port"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(fs::exists(dir_ / "port")) << read_text(dir_ / "server.log");
    port_ = std::stoi(read_text(dir_ / "port"));
  }

  ~ReleaseServer() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  const fs::path& dir() const { return dir_; }
  int port() const { return port_; }
  const std::string& pubkey() const { return pubkey_; }

  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

  // Sets how `path` is answered (see https_server.py).
  void route(const std::string& path, Json how) {
    routes_[path] = std::move(how);
    save_routes();
  }

  // The paths requested so far, one a line.
  std::string requests() const { return read_text(dir_ / "requests.log"); }

  // Writes a file to serve and answers its path.
  std::string body_file(const std::string& name, const std::string& content) const {
    write_text(dir_ / name, content);
    return (dir_ / name).string();
  }

  // Signs `content` (stored as `name`) with minisign and answers the signature file's text.
  std::string sign(const std::string& name, const std::string& content,
                   const std::string& trusted_comment, const std::string& key = "release.key",
                   const std::string& flags = "") const {
    body_file(name, content);
    sh(dir_, "minisign -S " + flags + " -s " + key + " -m " + name + " -x " + name +
                 ".minisig -t '" + trusted_comment + "'");
    return read_text(dir_ / (name + ".minisig"));
  }

  // Updater settings for this server: its certificate trusted, a short stall limit, installers
  // written inside the test's folder.
  Settings settings(const std::string& endpoint, const std::string& running = "0.4.0") const {
    Settings s;
    s.endpoint = endpoint;
    s.pubkey = pubkey_;
    s.install_mode = "basicUi";
    s.running_version = parse_semantic_version(running).value();
    s.extra_ca_file = (dir_ / "cert.pem").string();
    s.stall_limit = std::chrono::seconds(2);
    s.installer_parent = dir_;
    return s;
  }

  // Publishes a manifest at /latest.json offering `content` at /release.bin (served as
  // `release_route` says).
  void publish(const std::string& version, const std::string& content, const std::string& signature,
               Json extra = Json::object(), Json release_route = Json::object()) {
    if (!release_route.is_object()) release_route = Json::object();
    release_route["file"] = body_file("release.bin", content);
    route("/release.bin", release_route);
    Json manifest = {
        {"version", version},
        {"platforms",
         {{"linux-x86_64", {{"url", url("/release.bin")}, {"signature", signature}}}}}};
    if (extra.is_object()) manifest.update(extra);
    route("/latest.json", {{"file", body_file("latest.json", manifest.dump())}});
  }

 private:
  void save_routes() { write_text(dir_ / "routes.json", routes_.dump()); }

  fs::path dir_;
  std::string pubkey_;
  Json routes_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace morvane::updater::testing
