#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include <array>

namespace morvane {
namespace {

Result<AppConfig> build() {
  return build_app_config(FrontendAssetTable{}, {});
}

TEST(AppConfig, IdentityAndWindow) {
  const auto config = build();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->identity.identifier, "com.tarnel.morvane");
  EXPECT_EQ(config->identity.product_name, "Morvane");
  EXPECT_EQ(to_string(config->identity.version), "0.4.0");
  EXPECT_EQ(config->identity.authors, "Tarnel Organization");
  EXPECT_EQ(config->identity.description, "Morvane desktop shell");
  EXPECT_EQ(config->identity.package_name, "morvane");

  ASSERT_EQ(config->windows.size(), 1u);
  const WindowSettings& w = config->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Morvane");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1000);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.create);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focus);
  EXPECT_FALSE(w.fullscreen || w.transparent || w.center || w.always_on_top || w.always_on_bottom ||
               w.content_protected || w.skip_taskbar || w.incognito);
}

TEST(AppConfig, PolicyDirectivesInOrder) {
  const auto config = build();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->content_security_policy,
            "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; object-src 'none'; "
            "base-uri 'none'; frame-ancestors 'none'; form-action 'none'");
}

TEST(AppConfig, BuildAndUpdaterSettings) {
  const auto config = build();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->build.frontend_folder, "../dist/ui");
  EXPECT_EQ(config->build.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(config->build.dev_server_url.host.empty());
  ASSERT_EQ(config->updater.endpoints.size(), 1u);
  EXPECT_EQ(config->updater.endpoints[0].rfind("https://", 0), 0u);
  EXPECT_TRUE(config->updater.endpoints[0].ends_with("/latest.json"));
  EXPECT_TRUE(config->updater.require_signed_version);
  EXPECT_EQ(config->updater.install_mode, "basicUi");
  ASSERT_EQ(config->plugins.size(), 1u);
  const auto& updater = config->plugins.at("updater");
  EXPECT_EQ(updater.at("endpoints"), nlohmann::json(config->updater.endpoints));
  EXPECT_EQ(updater.at("pubkey"), config->updater.pubkey);
  EXPECT_EQ(updater.at("requireSignedVersion"), true);
  EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "basicUi"}}));
  EXPECT_EQ(updater.size(), 4u);
}

TEST(AppConfig, PermissionsAndAssets) {
  static const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  static const std::array<FrontendAsset, 1> assets{FrontendAsset{"/index.html", bytes, 10}};
  const auto config = build_app_config(FrontendAssetTable{assets, {}, {}}, bytes);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->allowed_commands.size(), 6u);
  EXPECT_TRUE(config->denied_commands.empty());
  ASSERT_EQ(config->capabilities.size(), 1u);
  EXPECT_EQ(config->capabilities[0].identifier, "main-window-capability");
  ASSERT_NE(config->assets.find("/index.html"), nullptr);
  EXPECT_EQ(config->window_icon.size(), 3u);
}

TEST(ConfigUrl, ParsesAndRefuses) {
  const auto url = parse_config_url("http://localhost:5173/app");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 5173);
  EXPECT_EQ(url->path, "/app");
  for (const char* bad :
       {"", "localhost:5173", "http://", "http://:80/", "http://h:99999/", "HT TP://h/"}) {
    EXPECT_FALSE(parse_config_url(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace morvane
