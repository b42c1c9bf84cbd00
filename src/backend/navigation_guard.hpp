#pragma once
// The one navigation rule of the web view: only the program's own frontend may be shown.

#include "platform/shell/url.hpp"

namespace morvane {

// True lets the navigation proceed: the frontend scheme, "about:blank", and http or https to the
// frontend host (any port, path and query). Everything else is cancelled.
bool navigation_guard(const shell::ParsedUrl& url);

}  // namespace morvane
