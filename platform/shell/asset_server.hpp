#pragma once
// Serves the embedded frontend: finds an asset by its path, decompresses it once into a buffer
// that the caller takes over, and names its media type and the page's content-security policy.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "config/frontend_assets.hpp"

namespace morvane::shell {

struct FreeDeleter {
  void operator()(void* p) const noexcept;
};

struct ServedAsset {
  std::unique_ptr<std::uint8_t[], FreeDeleter> bytes;  // malloc'd; size bytes
  std::size_t size = 0;
  std::string content_type;
  std::string content_security_policy;
};

// The media type of a served path, by its extension ("text/html; charset=utf-8", ...).
std::string content_type_for(std::string_view path);

// The policy of one page: `policy` with the table's global script hashes and the page's own
// added to its script-src directive.
std::string page_policy(const std::string& policy, const FrontendAssetTable& table,
                        std::string_view path);

// The asset at `path` ("/" serves "/index.html"), decompressed. Fails with "Asset not found" for
// a path the table lacks, or with a text naming a corrupt entry.
Result<ServedAsset> serve_asset(const FrontendAssetTable& table, const std::string& policy,
                                std::string_view path);

}  // namespace morvane::shell
