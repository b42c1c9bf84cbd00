// The frontend compiled into this build: the page is there, everything it references is in the
// table, and the policy admits every script it runs.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "config/app_config.hpp"
#include "config/frontend_assets.hpp"
#include "platform/shell/asset_server.hpp"

namespace morvane {
namespace {

std::string text_of(const shell::ServedAsset& asset) {
  return std::string(reinterpret_cast<const char*>(asset.bytes.get()), asset.size);
}

TEST(EmbeddedFrontend, EveryAssetDecompressesAndThePageReferencesOnlyTableEntries) {
  const FrontendAssetTable& table = embedded_frontend_assets();
  ASSERT_NE(table.find("/index.html"), nullptr);
  for (const auto& asset : table.assets) {
    auto served = shell::serve_asset(table, content_security_policy(), asset.path);
    ASSERT_TRUE(served.ok()) << asset.path << ": " << served.error();
    EXPECT_EQ(served->size, asset.size);
  }
  auto page = shell::serve_asset(table, content_security_policy(), "/index.html");
  ASSERT_TRUE(page.ok());
  const std::string html = text_of(*page);
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"UTF-8\""), std::string::npos);
  EXPECT_NE(html.find("content=\"width=device-width, initial-scale=1.0\""), std::string::npos);
  EXPECT_NE(html.find("name=\"theme-color\" content=\"#121212\""), std::string::npos);
  EXPECT_NE(html.find("<title>Morvane</title>"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);

  const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
  int references = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
    ++references;
    EXPECT_NE(table.find((*it)[1].str()), nullptr) << (*it)[1].str();
  }
  EXPECT_GE(references, 2);  // the module script and the stylesheet
}

TEST(EmbeddedFrontend, ThePolicyAdmitsEveryInlineScriptOfThePage) {
  const FrontendAssetTable& table = embedded_frontend_assets();
  auto page = shell::serve_asset(table, content_security_policy(), "/index.html");
  ASSERT_TRUE(page.ok());
  const std::string html = text_of(*page);
  const std::regex inline_script(R"re(<script(?![^>]*\ssrc=)[^>]*>([\s\S]*?)</script>)re");
  int inline_scripts = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), inline_script), end; it != end; ++it) {
    if ((*it)[1].length() > 0) ++inline_scripts;
  }
  std::size_t hashes = table.global_script_hashes.size();
  for (const auto& p : table.page_script_hashes) {
    if (p.path == "/index.html") hashes += p.hashes.size();
  }
  EXPECT_EQ(static_cast<std::size_t>(inline_scripts), hashes);
  if (hashes == 0) {
    EXPECT_NE(page->content_security_policy.find("script-src 'self';"), std::string::npos);
  }
}

TEST(EmbeddedFrontend, WindowIconIsAPng) {
  const auto icon = embedded_window_icon();
  ASSERT_GT(icon.size(), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.data()) + 1, 3), "PNG");
}

}  // namespace
}  // namespace morvane
