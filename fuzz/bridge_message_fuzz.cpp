// The script bridge: any message text from the page is parsed and, when it reads, dispatched with
// the main window's permissions, a stand-in toolkit and a stand-in program handler. Whatever the
// text, every dispatched message is answered exactly once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_dump.hpp"
#include "config/permissions.hpp"
#include "platform/shell/bridge.hpp"

namespace {

using morvane::shell::Resolver;

struct StandInHost final : morvane::shell::BuiltinHost {
  void open_dialog(const nlohmann::json&, Resolver resolve) override { resolve(true, "null"); }
  void save_dialog(const nlohmann::json&, Resolver resolve) override { resolve(true, "null"); }
  void deliver_event(const std::string&, const std::string&) override {}
};

const morvane::AllowedCommands& main_window_commands() {
  static const morvane::AllowedCommands allowed = [] {
    auto resolved = morvane::resolve_capability(morvane::built_in_permission_catalogue(),
                                                morvane::main_window_capability());
    if (!resolved) std::abort();
    return std::move(resolved).value();
  }();
  return allowed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = morvane::shell::parse_bridge_message(text);
  if (!message) return 0;

  StandInHost host;
  // The program takes every name that starts with a letter, as the router takes its own.
  morvane::shell::InvokeHandler handler = [](morvane::shell::Invocation invocation) {
    if (invocation.command.empty() ||
        !std::isalpha(static_cast<unsigned char>(invocation.command[0]))) {
      return false;
    }
    invocation.resolve(true, morvane::dump_json(invocation.arguments));
    return true;
  };
  morvane::shell::BridgeDispatcher dispatcher(main_window_commands(),
                                              {"event", "webview", "dialog"}, handler, host);
  int answers = 0;
  const std::string command = message->command;
  dispatcher.dispatch({"main", morvane::CallContext::Local}, std::move(message).value(),
                      [&answers](bool, std::string answer) {
                        ++answers;
                        if (answer.empty()) std::abort();
                      });
  if (answers != 1) std::abort();
  return 0;
}
