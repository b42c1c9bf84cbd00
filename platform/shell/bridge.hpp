#pragma once
// The script bridge, toolkit-neutral: parsing the page's messages, the answer envelope, the
// permission check of the built-in commands, the built-in commands themselves and the event
// subscriptions. The GTK layer feeds it text and carries its answers back to the page.

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "config/permissions.hpp"
#include "platform/shell/shell.hpp"

namespace morvane::shell {

// The largest message text the bridge reads, and the deepest nesting of its JSON.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;
inline constexpr int kMaxMessageDepth = 256;

struct BridgeMessage {
  std::string command;
  nlohmann::json arguments;  // an object
};

// Reads one message: JSON text of an object with "cmd" (text) and "args" (an object; absent
// means empty). Fails with a clear text for anything else.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The answer's text as the page receives it: `[true,<value>]` or `[false,<failure>]`. Built in
// the answer's own storage: a large answer (a preview of tens of megabytes) is moved, not copied,
// and with room for the envelope it is not reallocated either.
std::string answer_envelope(bool ok, std::string answer_json);

// Room an answer's text needs beyond its own characters to become its envelope.
inline constexpr std::size_t kAnswerEnvelopeRoom = 8;

// A Message as the JSON text of a failure answer.
std::string failure_json(const std::string& message);

std::string not_found_message(const std::string& command);
std::string refusal_message(const std::string& command, const std::string& window_label);

// The page's event subscriptions: ids handed out by `listen`, dropped by `unlisten`.
class EventRegistry {
 public:
  std::uint64_t listen(const std::string& event);
  void unlisten(const std::string& event, std::uint64_t id);
  bool has_listeners(const std::string& event) const;
  // Drops every subscription (a new page starts with none).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::set<std::uint64_t>> listeners_;
};

// Event names: letters, digits, '-', '/', ':' and '_', not empty.
bool valid_event_name(std::string_view name);

// What the built-in commands need from the toolkit.
class BuiltinHost {
 public:
  virtual ~BuiltinHost() = default;
  virtual void open_dialog(const nlohmann::json& options, Resolver resolve) = 0;
  virtual void save_dialog(const nlohmann::json& options, Resolver resolve) = 0;
  // Hands an event to the page (already known to have listeners).
  virtual void deliver_event(const std::string& event, const std::string& payload_json) = 0;
};

struct CallSource {
  std::string window_label;
  CallContext context = CallContext::Local;
};

// Routes one message: a built-in command ("plugin:...") goes through the permission check and
// the built-in table, any other name to the program's own handler. Answers through `resolve`
// exactly once.
class BridgeDispatcher {
 public:
  BridgeDispatcher(const AllowedCommands& allowed, std::set<std::string> plugin_groups,
                   InvokeHandler handler, BuiltinHost& host);

  void dispatch(const CallSource& source, BridgeMessage message, Resolver resolve);

  // Sends a named event to the page when it listens to it.
  void emit(const std::string& event, const std::string& payload_json);

  EventRegistry& events() { return events_; }

 private:
  void run_builtin(const std::string& key, const nlohmann::json& args, Resolver& resolve);

  const AllowedCommands& allowed_;
  std::set<std::string> plugin_groups_;  // "dialog", "event", "webview", ...
  InvokeHandler handler_;
  BuiltinHost& host_;
  EventRegistry events_;
};

}  // namespace morvane::shell
