#include <utility>

#include "platform/shell/shell.hpp"

namespace morvane::shell {

Plugin dialog_plugin() {
  return Plugin{"dialog", {}, {"dialog"}};
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

}  // namespace morvane::shell
