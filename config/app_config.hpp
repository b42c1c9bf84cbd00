#pragma once
// The built-in configuration: who the application is, the one window it opens, the policy of its
// pages, where updates come from and which built-in bridge commands the page may call. Built once,
// from constants, before the application exists; read-only afterwards.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "base/semantic_version.hpp"
#include "config/frontend_assets.hpp"
#include "config/permissions.hpp"

namespace morvane {

struct AppIdentity {
  std::string identifier;
  std::string product_name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowSettings {
  std::string label;
  std::string url;  // relative to the application-private origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool maximized = false;
  bool create = true;
  bool drag_drop_enabled = true;
  // Shell defaults, listed so that nothing depends on an unstated value.
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool transparent = false;
  bool center = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
};

// A URL parsed into the parts the configuration checks.
struct ConfigUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
};
Result<ConfigUrl> parse_config_url(const std::string& text);

struct BuildSettings {
  std::string frontend_folder;
  ConfigUrl dev_server_url;
  std::vector<std::string> icons;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool require_signed_version = true;
  std::string install_mode;  // "basicUi"
};

struct AppConfig {
  AppIdentity identity;
  std::vector<WindowSettings> windows;
  std::string content_security_policy;
  BuildSettings build;
  nlohmann::json plugins;  // {"updater": {...}}; keys enumerate in order
  UpdaterSettings updater;
  PermissionCatalogue permissions;
  std::vector<Capability> capabilities;
  AllowedCommands allowed_commands;
  AllowedCommands denied_commands;  // empty
  // The asset source the shell serves, and the window icon (PNG bytes; empty when none).
  FrontendAssetTable assets;
  std::span<const std::uint8_t> window_icon;
};

// The content-security policy of every page, its directives in a fixed order.
std::string content_security_policy();

// Builds every value above from constants; fails only when one of its constant texts does not
// parse (the development-server URL, the version, a window pattern).
Result<AppConfig> build_app_config(const FrontendAssetTable& assets,
                                   std::span<const std::uint8_t> window_icon);

// The body of the configuration thread: takes the asset table, returns the finished
// configuration (or the failure of `build_app_config`).
Result<AppConfig> build_app_config_entry(const FrontendAssetTable& assets,
                                         std::span<const std::uint8_t> window_icon);

}  // namespace morvane
