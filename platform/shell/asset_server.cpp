#include "platform/shell/asset_server.hpp"

#include <brotli/decode.h>

#include <cstdlib>

namespace morvane::shell {

void FreeDeleter::operator()(void* p) const noexcept {
  std::free(p);
}

std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& t : kTypes) {
    if (path.ends_with(t.extension)) return std::string(t.type);
  }
  return "application/octet-stream";
}

std::string page_policy(const std::string& policy, const FrontendAssetTable& table,
                        std::string_view path) {
  std::string extra;
  for (const auto hash : table.global_script_hashes) (extra += ' ') += hash;
  for (const auto& page : table.page_script_hashes) {
    if (page.path != path) continue;
    for (const auto hash : page.hashes) (extra += ' ') += hash;
  }
  if (extra.empty()) return policy;
  static constexpr std::string_view kScriptSrc = "script-src 'self'";
  std::string result = policy;
  const auto at = result.find(kScriptSrc);
  if (at == std::string::npos) return result;
  result.insert(at + kScriptSrc.size(), extra);
  return result;
}

Result<ServedAsset> serve_asset(const FrontendAssetTable& table, const std::string& policy,
                                std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const FrontendAsset* asset = table.find(path);
  if (asset == nullptr) return fail("Asset not found");

  ServedAsset served;
  // One allocation of the known size; the decoder writes straight into it.
  served.bytes.reset(static_cast<std::uint8_t*>(std::malloc(asset->size == 0 ? 1 : asset->size)));
  if (!served.bytes) return fail("Out of memory serving " + std::string(path));
  std::size_t size = asset->size;
  const auto status = BrotliDecoderDecompress(asset->compressed.size(), asset->compressed.data(),
                                              &size, served.bytes.get());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset->size) {
    return fail("Corrupt embedded asset " + std::string(path));
  }
  served.size = size;
  served.content_type = content_type_for(path);
  served.content_security_policy = page_policy(policy, table, path);
  return served;
}

}  // namespace morvane::shell
