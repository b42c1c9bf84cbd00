#include "platform/shell/bridge.hpp"

#include <utility>

#include "base/command_errors.hpp"
#include "base/json_dump.hpp"

namespace morvane::shell {

namespace {

// The deepest nesting of arrays and objects in JSON text, strings skipped; stops counting once
// past `limit`.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Reads a required text argument; fills `failure` when it is missing or not text.
bool text_arg(const nlohmann::json& args, const std::string& key, const std::string& command,
              std::string& out, std::string& failure) {
  const auto it = args.find(key);
  if (it == args.end()) {
    failure = missing_key(command, key);
    return false;
  }
  if (!it->is_string()) {
    failure = invalid_args(command, key,
                           std::string("invalid type: ") + it->type_name() + ", expected a string");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// The "event" argument: a text that is a valid event name.
bool event_arg(const nlohmann::json& args, const std::string& command, std::string& event,
               std::string& failure) {
  if (!text_arg(args, "event", command, event, failure)) return false;
  if (valid_event_name(event)) return true;
  failure = invalid_args(command, "event", "invalid event name");
  return false;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return fail("Message too large");
  if (nesting_depth(text, kMaxMessageDepth) > kMaxMessageDepth) {
    return fail("Message nested too deeply");
  }
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail("Malformed message: not JSON");
  if (!value.is_object()) return fail("Malformed message: not an object");
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return fail("Malformed message: no command name");
  }
  BridgeMessage message;
  message.command = cmd->get<std::string>();
  const auto args = value.find("args");
  if (args == value.end() || args->is_null()) {
    message.arguments = nlohmann::json::object();
  } else if (args->is_object()) {
    message.arguments = std::move(*args);
  } else {
    return fail("Malformed message: arguments of " + message.command + " are not an object");
  }
  return message;
}

std::string answer_envelope(bool ok, std::string answer_json) {
  if (answer_json.empty()) answer_json = "null";
  answer_json.insert(0, ok ? "[true," : "[false,");
  answer_json += ']';
  return answer_json;
}

std::string failure_json(const std::string& message) {
  return dump_json(nlohmann::json(message));
}

std::string not_found_message(const std::string& command) {
  return "Command " + command + " not found";
}

std::string refusal_message(const std::string& command, const std::string& window_label) {
  return command + " not allowed on window \"" + window_label + "\"";
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::uint64_t EventRegistry::listen(const std::string& event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_[event].insert(id);
  return id;
}

void EventRegistry::unlisten(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

bool EventRegistry::has_listeners(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listeners_.count(event) != 0;
}

void EventRegistry::clear() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

BridgeDispatcher::BridgeDispatcher(const AllowedCommands& allowed,
                                   std::set<std::string> plugin_groups, InvokeHandler handler,
                                   BuiltinHost& host)
    : allowed_(allowed),
      plugin_groups_(std::move(plugin_groups)),
      handler_(std::move(handler)),
      host_(host) {}

void BridgeDispatcher::dispatch(const CallSource& source, BridgeMessage message, Resolver resolve) {
  if (source.context != CallContext::Local) {
    // Pages from anywhere but the program's own origin reach nothing, own commands included.
    resolve(false, failure_json(refusal_message(message.command, source.window_label)));
    return;
  }
  if (message.command.rfind("plugin:", 0) == 0) {
    if (!command_allowed(allowed_, message.command, source.window_label, source.context)) {
      resolve(false, failure_json(refusal_message(message.command, source.window_label)));
      return;
    }
    run_builtin(message.command, message.arguments, resolve);
    return;
  }
  const std::string name = message.command;
  // The handler takes the resolver only when it takes the invocation; keep a copy to answer
  // "not found" otherwise.
  Resolver fallback = resolve;
  if (!handler_ || !handler_(Invocation{name, std::move(message.arguments), std::move(resolve)})) {
    fallback(false, failure_json(not_found_message(name)));
  }
}

void BridgeDispatcher::emit(const std::string& event, const std::string& payload_json) {
  if (events_.has_listeners(event)) host_.deliver_event(event, payload_json);
}

void BridgeDispatcher::run_builtin(const std::string& key, const nlohmann::json& args,
                                   Resolver& resolve) {
  const auto bar = key.find('|');
  const std::string plugin = key.substr(7, bar == std::string::npos ? 0 : bar - 7);
  const std::string command = bar == std::string::npos ? "" : key.substr(bar + 1);
  if (!plugin_groups_.count(plugin)) {
    resolve(false, failure_json(not_found_message(key)));
    return;
  }
  std::string failure;
  if (plugin == "event" && (command == "listen" || command == "unlisten")) {
    std::string event;
    if (!event_arg(args, command, event, failure)) {
      resolve(false, failure_json(failure));
      return;
    }
    if (command == "listen") {
      resolve(true, std::to_string(events_.listen(event)));
      return;
    }
    const auto id = args.find("eventId");
    if (id == args.end()) {
      resolve(false, failure_json(missing_key(command, "eventId")));
      return;
    }
    if (!id->is_number_unsigned()) {
      resolve(false, failure_json(
                         invalid_args(command, "eventId", "invalid type, expected a listener id")));
      return;
    }
    events_.unlisten(event, id->get<std::uint64_t>());
    resolve(true, "null");
    return;
  }
  if (plugin == "event" && command == "emit_to") {
    std::string event;
    if (!event_arg(args, command, event, failure)) {
      resolve(false, failure_json(failure));
      return;
    }
    const auto target = args.find("target");
    if (target == args.end()) {
      resolve(false, failure_json(missing_key(command, "target")));
      return;
    }
    // A target names a window or webview label, as text or as {"label": ...}.
    std::string label;
    if (target->is_string()) {
      label = target->get<std::string>();
    } else if (target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
      label = (*target)["label"].get<std::string>();
    } else {
      resolve(false, failure_json(invalid_args(command, "target", "expected a label")));
      return;
    }
    if (label == "main" || label == "any") {
      const auto payload = args.find("payload");
      emit(event, payload == args.end() ? "null" : dump_json(*payload));
    }
    resolve(true, "null");
    return;
  }
  if (plugin == "webview" && command == "get_all_webviews") {
    resolve(true, R"([{"label":"main","windowLabel":"main"}])");
    return;
  }
  if (plugin == "dialog" && (command == "open" || command == "save")) {
    nlohmann::json options = nlohmann::json::object();
    if (const auto it = args.find("options"); it != args.end() && !it->is_null()) {
      if (!it->is_object()) {
        resolve(false, failure_json(invalid_args(command, "options",
                                                 std::string("invalid type: ") + it->type_name() +
                                                     ", expected an object")));
        return;
      }
      options = *it;
    }
    if (command == "open") {
      host_.open_dialog(options, std::move(resolve));
    } else {
      host_.save_dialog(options, std::move(resolve));
    }
    return;
  }
  resolve(false, failure_json(not_found_message(key)));
}

}  // namespace morvane::shell
