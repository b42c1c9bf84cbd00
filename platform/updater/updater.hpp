#pragma once
// The updater: checks the update endpoint for a newer release, downloads it with progress,
// verifies its minisign signature and starts its installer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/semantic_version.hpp"
#include "platform/updater/manifest.hpp"

namespace morvane::updater {

inline constexpr std::uint64_t kMaxManifestBytes = 1u << 20;    // 1 MiB
inline constexpr std::uint64_t kMaxDownloadBytes = 512u << 20;  // 512 MiB
inline constexpr const char* kNoEndpoint = "No update endpoint is configured for this build.";

struct Settings {
  std::string endpoint;  // HTTPS address of the manifest
  std::string pubkey;    // base64 text of a whole minisign public-key file
  bool require_signed_version = true;
  std::string install_mode;  // the installer's one argument is "--install-mode=<install_mode>"
  SemanticVersion running_version;
  std::string extra_ca_file;  // a certificate file trusted beside the system store; tests only
  std::chrono::seconds stall_limit{30};         // no byte for this long ends a transfer
  std::chrono::seconds manifest_deadline{120};  // the whole manifest must arrive within it
  // The installer must arrive at this average rate at least, over each span of the window.
  std::uint64_t download_min_rate = 1024;  // bytes a second
  std::chrono::seconds download_rate_window{30};
  std::filesystem::path installer_parent;  // where the private folder is made; empty: temp folder
};

// Called once for every chunk of the installer received: its length and the announced length.
using ChunkCallback = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  // Fails when the endpoint is not an HTTPS address, and with kNoEndpoint, before anything is
  // looked up or sent, when its host lies in the reserved ".invalid" domain (the placeholder of a
  // build without an update endpoint).
  static Result<Updater> obtain(Settings settings);

  // Fetches the manifest and answers its release when it is newer than the running version.
  Result<std::optional<Release>> check() const;

  // Downloads the release's installer (one callback per chunk, then `on_finished` once the whole
  // of it has arrived), verifies its signature and starts it. Answers the started installer's
  // path; nothing that did not verify is ever written or started.
  Result<std::filesystem::path> download_and_install(
      const Release& release, const ChunkCallback& on_chunk,
      const std::function<void()>& on_finished) const;

  const Settings& settings() const { return settings_; }

 private:
  explicit Updater(Settings settings) : settings_(std::move(settings)) {}
  Settings settings_;
};

}  // namespace morvane::updater
