#pragma once
// The desktop application shell: window, web view, event loop, script bridge and plugins. This
// header is toolkit-neutral; the GTK and WebKit implementation lives in the .cpp files beside it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "config/app_config.hpp"
#include "platform/shell/url.hpp"

namespace morvane::shell {

// Answers one invocation exactly once, from any thread; `answer_json` is the JSON text of the
// value (ok) or of the failure (normally a JSON string).
using Resolver = std::function<void(bool ok, std::string answer_json)>;

struct Invocation {
  std::string command;
  nlohmann::json arguments;
  Resolver resolve;
};

// The program's own command handler: takes an invocation (true) or leaves it (false), in which
// case the shell answers "Command <name> not found".
using InvokeHandler = std::function<bool(Invocation)>;

// What a set-up hook may ask of the application being set up.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Joins a relative path to the application's resource folder ("resources" beside the
  // executable). Fails only when the executable's folder cannot be determined.
  virtual Result<std::filesystem::path> resolve_resource(const std::string& relative) const = 0;
  // Sends a named event with a JSON payload (JSON text) to every listener of the page. Callable
  // from any thread.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
};

using SetupHook = std::function<Status(AppHandle&)>;

// A navigation hook answers true to let a navigation proceed, false to cancel it.
using NavigationHook = std::function<bool(const ParsedUrl&)>;

struct Plugin {
  std::string name;
  NavigationHook on_navigation;  // may be empty
  // Built-in command groups the plugin brings ("dialog" for the file-dialog plugin).
  std::vector<std::string> command_groups;
};

// Sends a named event with a JSON payload (JSON text) to the page's listeners of the running
// application. Callable from any thread, at any time: nothing happens when no application runs.
void emit_event(const std::string& event, const std::string& payload_json);

// Closes the running application's window from any thread, as the user would: the page's
// storage is written out, the event loop ends and Builder::run returns.
void close_application();

// Settings of the update check that the automation build (and only it) takes from the
// environment, for tests against a local server: MORVANE_UPDATE_ENDPOINT, MORVANE_UPDATE_PUBKEY
// and MORVANE_UPDATE_CA_FILE (a certificate file trusted beside the system store). The shipped
// build answers none and reads nothing.
struct UpdateOverrides {
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  std::optional<std::string> ca_file;
};
UpdateOverrides automation_update_overrides();

// The file-dialog plugin: the "dialog" commands (open, save, ...).
Plugin dialog_plugin();

// The outcome of a run that did not reach the event loop.
struct StartFailure {
  enum class Kind { Start, Setup } kind;
  std::string description;
};

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // Builds the application (initialising the plugins), opens the configured windows, calls the
  // set-up hook, then runs the event loop on this thread until the last window closes. Returns
  // nothing when the application ran; a StartFailure when it could not be built or set up.
  std::optional<StartFailure> run(AppConfig config) &&;

  const std::vector<Plugin>& plugins() const { return plugins_; }

 private:
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  InvokeHandler invoke_;
};

}  // namespace morvane::shell
