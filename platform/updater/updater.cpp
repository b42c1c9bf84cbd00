#include "platform/updater/updater.hpp"

#include <string_view>
#include <utility>

#include "platform/updater/https_transfer.hpp"
#include "platform/updater/installer.hpp"
#include "platform/updater/minisign.hpp"

namespace morvane::updater {

namespace {

bool reserved_invalid_host(std::string_view host) {
  return host == "invalid" || host.ends_with(".invalid");
}

TransferLimits limits_for(const Settings& settings, std::uint64_t max_bytes) {
  TransferLimits limits;
  limits.max_bytes = max_bytes;
  limits.stall_limit = settings.stall_limit;
  limits.extra_ca_file = settings.extra_ca_file;
  return limits;
}

// A small manifest has a deadline: a server that trickles it cannot hold a check open for ever.
TransferLimits manifest_limits(const Settings& settings) {
  TransferLimits limits = limits_for(settings, kMaxManifestBytes);
  limits.deadline = settings.manifest_deadline;
  return limits;
}

// A download of any size may take long, but not at less than a minimum average rate.
TransferLimits download_limits(const Settings& settings) {
  TransferLimits limits = limits_for(settings, kMaxDownloadBytes);
  limits.min_rate = settings.download_min_rate;
  limits.rate_window = settings.download_rate_window;
  return limits;
}

}  // namespace

Result<Updater> Updater::obtain(Settings settings) {
  if (settings.endpoint.empty()) return fail(kNoEndpoint);
  auto scheme = url_scheme(settings.endpoint);
  if (!scheme) return fail("The update endpoint " + scheme.error());
  auto host = url_host(settings.endpoint);
  if (!host) return fail("The update endpoint " + host.error());
  if (reserved_invalid_host(*host)) return fail(kNoEndpoint);
  if (*scheme != "https" || host->empty()) {
    return fail("The update endpoint \"" + settings.endpoint + "\" is not an HTTPS address");
  }
  return Updater(std::move(settings));
}

Result<std::optional<Release>> Updater::check() const {
  auto body =
      https_get(settings_.endpoint, manifest_limits(settings_), "the update manifest", "1 MiB");
  if (!body) return body.failure();
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  return read_manifest(text, settings_.running_version);
}

Result<std::filesystem::path> Updater::download_and_install(
    const Release& release, const ChunkCallback& on_chunk,
    const std::function<void()>& on_finished) const {
  auto installer =
      https_get(release.url, download_limits(settings_), "the update", "512 MiB",
                [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total) {
                  if (on_chunk) on_chunk(chunk.size(), total);
                });
  if (!installer) return installer.failure();
  if (on_finished) on_finished();

  std::optional<std::string_view> version;
  if (settings_.require_signed_version) version = release.version;
  if (Status verified = verify_minisign(*installer, release.signature, settings_.pubkey, version);
      !verified) {
    return verified.failure();
  }
  std::filesystem::path parent = settings_.installer_parent;
  if (parent.empty()) {
    std::error_code ec;
    parent = std::filesystem::temp_directory_path(ec);
    if (ec) return fail("The update installer could not be started: no temporary folder");
  }
  return launch_installer(*installer, settings_.install_mode, parent);
}

}  // namespace morvane::updater
