#pragma once
// The script the shell injects into the frontend's pages before any of their own scripts: the
// transport that the page's bridge client uses (`window.__MORVANE_IPC__`), and the guard that keeps
// the web view from opening a file dropped on it.

namespace morvane::shell {

// The name of the script message handler the transport posts to.
inline constexpr const char* kMessageHandlerName = "morvane";

const char* client_script();

}  // namespace morvane::shell
