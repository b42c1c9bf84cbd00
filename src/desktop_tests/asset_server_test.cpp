#include "platform/shell/asset_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace morvane::shell {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

const std::string kPage = "<!doctype html><title>Morvane</title>";
const std::string kScript = std::string(100000, 'a') + "console.log(1)";
const std::string kPolicy = "default-src 'self'; script-src 'self'; object-src 'none'";

TEST(AssetServer, ServesDecompressedAssetsWithTypeAndPolicy) {
  const auto page = compress(kPage);
  const auto script = compress(kScript);
  const std::array<FrontendAsset, 2> assets{
      FrontendAsset{"/assets/index.js", script, kScript.size()},
      FrontendAsset{"/index.html", page, kPage.size()}};
  const std::array<std::string_view, 1> global{"'sha256-G'"};
  const std::array<std::string_view, 1> own{"'sha256-P'"};
  const std::array<PageScriptHashes, 1> pages{PageScriptHashes{"/index.html", own}};
  const FrontendAssetTable table{assets, global, pages};

  struct Case {
    const char* path;
    const std::string* content;
    const char* type;
    const char* policy;
  };
  const Case cases[] = {
      {"/index.html", &kPage, "text/html; charset=utf-8",
       "default-src 'self'; script-src 'self' 'sha256-G' 'sha256-P'; object-src 'none'"},
      {"/", &kPage, "text/html; charset=utf-8",
       "default-src 'self'; script-src 'self' 'sha256-G' 'sha256-P'; object-src 'none'"},
      {"/assets/index.js", &kScript, "text/javascript; charset=utf-8",
       "default-src 'self'; script-src 'self' 'sha256-G'; object-src 'none'"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(table, kPolicy, c.path);
    ASSERT_TRUE(served.ok()) << c.path;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(served->bytes.get()), served->size),
              *c.content);
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_EQ(served->content_security_policy, c.policy);
  }
  for (const char* missing : {"/index.htm", "/assets/", "/../index.html", "index.html"}) {
    auto served = serve_asset(table, kPolicy, missing);
    ASSERT_FALSE(served.ok()) << missing;
    EXPECT_EQ(served.error(), "Asset not found");
  }
}

TEST(AssetServer, RefusesACorruptEntry) {
  const auto page = compress(kPage);
  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  const std::array<FrontendAsset, 3> assets{
      FrontendAsset{"/garbage.js", garbage, 10},
      FrontendAsset{"/short.html", page, kPage.size() + 1},  // declares more than it holds
      FrontendAsset{"/long.html", page, kPage.size() - 1},   // holds more than it declares
  };
  const FrontendAssetTable table{assets, {}, {}};
  for (const char* path : {"/garbage.js", "/short.html", "/long.html"}) {
    auto served = serve_asset(table, kPolicy, path);
    ASSERT_FALSE(served.ok()) << path;
    EXPECT_EQ(served.error(), std::string("Corrupt embedded asset ") + path);
  }
}

TEST(AssetServer, ContentTypes) {
  EXPECT_EQ(content_type_for("/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/a.png"), "image/png");
  EXPECT_EQ(content_type_for("/a.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace morvane::shell
