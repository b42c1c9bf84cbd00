#pragma once
// The web frontend compiled into the program: every file of the frontend build, brotli-compressed,
// with the script hashes the content-security policy admits. The table itself is generated at
// build time from the frontend build output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morvane {

struct FrontendAsset {
  std::string_view path;                     // absolute from the origin's root: "/index.html"
  std::span<const std::uint8_t> compressed;  // brotli stream
  std::size_t size = 0;                      // bytes when decompressed
};

// Script hashes ('sha256-...' in single quotes) admitted for one page.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct FrontendAssetTable {
  std::span<const FrontendAsset> assets;
  // Added to the script sources of every page served.
  std::span<const std::string_view> global_script_hashes;
  // Added to the script sources of the named page only.
  std::span<const PageScriptHashes> page_script_hashes;

  const FrontendAsset* find(std::string_view path) const {
    for (const auto& asset : assets) {
      if (asset.path == path) return &asset;
    }
    return nullptr;
  }
};

// The table generated from the frontend build; defined by the generated source that is compiled
// into the executable.
const FrontendAssetTable& embedded_frontend_assets();

// The application icon (32 × 32 PNG) compiled into the executable, generated beside the table.
std::span<const std::uint8_t> embedded_window_icon();

}  // namespace morvane
