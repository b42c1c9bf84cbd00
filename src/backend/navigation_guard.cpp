#include "backend/navigation_guard.hpp"

namespace morvane {

bool navigation_guard(const shell::ParsedUrl& url) {
  if (url.scheme == shell::kFrontendScheme) return true;
  if (url.scheme == "about") return url.path == "blank";
  if (url.scheme == "http" || url.scheme == "https") {
    return url.host.has_value() && *url.host == shell::kFrontendHost;
  }
  return false;
}

}  // namespace morvane
