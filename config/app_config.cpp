#include "config/app_config.hpp"

#include <charconv>
#include <utility>

#include "config/build_settings.hpp"

namespace morvane {

namespace {

constexpr const char* kIdentifier = "com.tarnel.morvane";
constexpr const char* kProductName = "Morvane";
constexpr const char* kVersion = "0.4.0";
constexpr const char* kAuthors = "Tarnel Organization";
constexpr const char* kDescription = "Morvane desktop shell";
constexpr const char* kPackageName = "morvane";

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<ConfigUrl> parse_config_url(const std::string& text) {
  const Failure invalid = fail("Invalid URL \"" + text + "\"");
  const auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return invalid;
  ConfigUrl url;
  url.scheme = text.substr(0, colon);
  for (char c : url.scheme) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return invalid;
  }
  const std::size_t authority_start = colon + 3;
  const std::size_t path_start = text.find('/', authority_start);
  std::string authority = text.substr(authority_start, path_start - authority_start);
  url.path = path_start == std::string::npos ? "/" : text.substr(path_start);
  if (const auto port_colon = authority.rfind(':'); port_colon != std::string::npos) {
    std::uint64_t port = 0;
    if (!parse_number(std::string_view(authority).substr(port_colon + 1), port) || port > 65535) {
      return invalid;
    }
    url.port = static_cast<std::uint16_t>(port);
    authority.resize(port_colon);
  }
  if (authority.empty()) return invalid;
  url.host = authority;
  return url;
}

std::string content_security_policy() {
  // connect-src: the page's bridge is WebKit's script message channel, which no network directive
  // governs; the page itself connects to nothing but its own origin.
  return "default-src 'self'; "
         "connect-src 'self'; "
         "img-src 'self' data: blob:; "
         "style-src 'self' 'unsafe-inline'; "
         "script-src 'self'; "
         "object-src 'none'; "
         "base-uri 'none'; "
         "frame-ancestors 'none'; "
         "form-action 'none'";
}

Result<AppConfig> build_app_config(const FrontendAssetTable& assets,
                                   std::span<const std::uint8_t> window_icon) {
  AppConfig config;

  auto version = parse_semantic_version(kVersion);
  if (!version) return version.failure();
  config.identity = AppIdentity{kIdentifier, kProductName, std::move(version.value()),
                                kAuthors,    kDescription, kPackageName};

  WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1440;
  window.height = 900;
  window.min_width = 1000;
  window.min_height = 680;
  window.maximized = true;
  window.create = true;
  window.drag_drop_enabled = true;
  config.windows.push_back(std::move(window));

  config.content_security_policy = content_security_policy();

  auto dev_server = parse_config_url(build_settings::kDevServerUrl);
  if (!dev_server) return dev_server.failure();
  config.build = BuildSettings{"../dist/ui",
                               std::move(dev_server.value()),
                               {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}};

  config.updater = UpdaterSettings{{build_settings::kUpdateEndpoint},
                                   build_settings::kUpdatePublicKey,
                                   true,
                                   build_settings::kUpdateInstallMode};
  config.plugins = nlohmann::json::object();
  config.plugins["updater"] = {
      {"endpoints", config.updater.endpoints},
      {"pubkey", config.updater.pubkey},
      {"requireSignedVersion", config.updater.require_signed_version},
      {"windows", {{"installMode", config.updater.install_mode}}},
  };

  config.permissions = built_in_permission_catalogue();
  config.capabilities.push_back(main_window_capability());
  auto allowed = resolve_capability(config.permissions, config.capabilities.front());
  if (!allowed) return allowed.failure();
  config.allowed_commands = std::move(allowed.value());

  config.assets = assets;
  config.window_icon = window_icon;
  return config;
}

Result<AppConfig> build_app_config_entry(const FrontendAssetTable& assets,
                                         std::span<const std::uint8_t> window_icon) {
  return build_app_config(assets, window_icon);
}

}  // namespace morvane
