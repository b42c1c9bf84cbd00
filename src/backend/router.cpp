#include "backend/router.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "backend/app_events.hpp"
#include "backend/backend_status.hpp"
#include "backend/export_output.hpp"
#include "backend/previews.hpp"
#include "backend/request_preparation.hpp"
#include "backend/update_commands.hpp"
#include "backend/update_status.hpp"
#include "base/command_errors.hpp"
#include "base/json_dump.hpp"
#include "base/result.hpp"
#include "platform/os/freed_memory.hpp"
#include "platform/runtime/task_runtime.hpp"

namespace morvane {

namespace {

using Json = nlohmann::json;

// The engine's reply as JSON text; its object keeps its keys sorted, so they are written in that
// order.
std::string serialize_run_reply(const Json& reply) {
  return dump_json(reply);
}

// A failure answer: the Message as a JSON string.
std::string failure_text(const Message& message) {
  return dump_json(Json(message));
}

// A success answer for text that needs no escaping (a data URL, base64): the text in quotes,
// without copying it.
std::string quoted_plain_text(std::string text) {
  text.insert(text.begin(), '"');
  text.push_back('"');
  return text;
}

const Json* argument(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

// A text argument; a missing key or another JSON type is the invalid-arguments error.
Result<std::string> text_argument(const Json& arguments, std::string_view command,
                                  std::string_view key) {
  const Json* value = argument(arguments, key);
  if (!value) return fail(missing_key(command, key));
  try {
    return value->get<std::string>();
  } catch (const Json::exception& e) {
    return fail(invalid_args(command, key, e.what()));
  }
}

// `request` of run_morvane: any JSON value, null included.
Result<Json> take_request_argument(const Json& arguments, std::string_view command,
                                   std::string_view key) {
  const Json* value = argument(arguments, key);
  if (!value) return fail(missing_key(command, key));
  return *value;
}

void answer_failure(const Resolver& resolve, const Message& message) {
  resolve(false, failure_text(message));
}

void route_export(Invocation& invocation) {
  const Json& args = invocation.arguments;
  const std::string_view command = invocation.command;
  auto source = text_argument(args, command, "source");
  if (!source) return answer_failure(invocation.resolve, source.error());
  auto destination = text_argument(args, command, "destination");
  if (!destination) return answer_failure(invocation.resolve, destination.error());
  auto input = text_argument(args, command, "input");
  if (!input) return answer_failure(invocation.resolve, input.error());
  Status exported = export_output(*source, *destination, *input);
  if (!exported) return answer_failure(invocation.resolve, exported.error());
  invocation.resolve(true, "null");
}

// A heavy body: takes the command's argument and gives the success answer as JSON text.
using HeavyBody = std::function<Result<std::string>(Json argument)>;

enum class ArgumentKind { Text, AnyValue };

// The three heavy commands: a task reads the argument, hands the body to the blocking pool and
// answers when the body's result comes back; no worker thread waits meanwhile. Work that cannot
// be started answers the invocation with the reason.
void spawn_heavy(runtime::TaskRuntime& rt, Invocation invocation, std::string_view key,
                 ArgumentKind kind, HeavyBody body) {
  const Resolver resolve = invocation.resolve;
  Status spawned =
      rt.spawn([&rt, invocation = std::move(invocation), key, kind, body = std::move(body)]() {
        const Resolver& resolve = invocation.resolve;
        const std::string_view command = invocation.command;
        Json value;
        if (kind == ArgumentKind::Text) {
          auto text = text_argument(invocation.arguments, command, key);
          if (!text) return answer_failure(resolve, text.error());
          value = std::move(text).value();
        } else {
          auto any = take_request_argument(invocation.arguments, command, key);
          if (!any) return answer_failure(resolve, any.error());
          value = std::move(any).value();
        }
        Status queued = rt.spawn_blocking<std::string>(
            [body, value = std::move(value)]() mutable { return body(std::move(value)); },
            [resolve](Result<std::string> answer) {
              if (!answer) {
                answer_failure(resolve, answer.error());
              } else {
                resolve(true, std::move(answer).value());
              }
              // The answer has gone: what the body freed goes back to the system.
              os::return_freed_memory_now();
            });
        if (!queued) answer_failure(resolve, queued.error());
      });
  if (!spawned) answer_failure(resolve, spawned.error());
}

Result<std::string> run_morvane_body(Json request) {
  auto reply = prepare_and_run_request(std::move(request));
  if (!reply) return reply.failure();
  return serialize_run_reply(*reply);
}

Result<std::string> image_preview_body(Json path) {
  auto url = image_preview_task(path.get_ref<const std::string&>());
  if (!url) return url.failure();
  return quoted_plain_text(std::move(url).value());
}

Result<std::string> mesh_preview_body(Json path) {
  auto text = mesh_preview_task(path.get_ref<const std::string&>());
  if (!text) return text.failure();
  return quoted_plain_text(std::move(text).value());
}

// The update commands run their network transfers on the blocking pool, so a slow server never
// holds a task thread. The check always answers a status record.
void spawn_check_for_update(runtime::TaskRuntime& rt, Invocation invocation) {
  const Resolver resolve = invocation.resolve;
  Status queued = rt.spawn_blocking<std::string>(
      [] {
        return Result<std::string>(
            serialize_update_status(check_for_update(current_update_context())));
      },
      [resolve](Result<std::string> answer) {
        if (!answer) return answer_failure(resolve, answer.error());
        resolve(true, std::move(answer).value());
      });
  if (!queued) answer_failure(resolve, queued.error());
}

// On success the installer runs and the program ends: the command is never answered, and its
// resolver is kept so that no failure reaches the page as it closes.
void spawn_install_update(runtime::TaskRuntime& rt, Invocation invocation) {
  const Resolver fallback = invocation.resolve;
  Status queued = rt.spawn_blocking<std::filesystem::path>(
      [] { return install_update(current_update_context(), emit_app_event); },
      [resolve = std::move(invocation.resolve)](Result<std::filesystem::path> started) mutable {
        if (!started) return answer_failure(resolve, started.error());
        new Resolver(std::move(resolve));
        end_program_for_update();
      });
  if (!queued) answer_failure(fallback, queued.error());
}

// Calls the resolver at most once, however many paths try to answer.
Resolver answer_once(Resolver resolve) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [answered, resolve = std::move(resolve)](bool ok, std::string answer) {
    if (!answered->exchange(true)) resolve(ok, std::move(answer));
  };
}

}  // namespace

bool route_command(Invocation invocation) {
  return route_command(std::move(invocation), runtime::process_runtime());
}

bool route_command(Invocation invocation, runtime::TaskRuntime& rt) {
  const std::string& name = invocation.command;
  invocation.resolve = answer_once(std::move(invocation.resolve));
  const Resolver fallback = invocation.resolve;
  try {
    if (name == "backend_status") {
      invocation.resolve(true, serialize_backend_status());
      return true;
    }
    if (name == "export_output") {
      route_export(invocation);
      return true;
    }
    if (name == "run_morvane") {
      spawn_heavy(rt, std::move(invocation), "request", ArgumentKind::AnyValue, run_morvane_body);
      return true;
    }
    if (name == "image_preview") {
      spawn_heavy(rt, std::move(invocation), "path", ArgumentKind::Text, image_preview_body);
      return true;
    }
    if (name == "mesh_preview") {
      spawn_heavy(rt, std::move(invocation), "path", ArgumentKind::Text, mesh_preview_body);
      return true;
    }
    if (name == "check_for_update") {
      spawn_check_for_update(rt, std::move(invocation));
      return true;
    }
    if (name == "install_update") {
      spawn_install_update(rt, std::move(invocation));
      return true;
    }
  } catch (...) {
    // Only the resolver or the start of a task can throw here; the shell's boundary must not see
    // it. The invocation counts as taken, so it is answered now unless it already was: a page
    // waiting on a task that never started would wait for ever.
    try {
      answer_failure(fallback, runtime::start_failure_text(std::current_exception()));
    } catch (...) {
    }
    return true;
  }
  return false;
}

}  // namespace morvane
