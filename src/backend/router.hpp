#pragma once
// The command router: the seven commands the page may invoke through the bridge.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace morvane {

namespace runtime {
class TaskRuntime;
}

// Answers one invocation exactly once, from any thread. ok: `answer_json` is the success value as
// JSON text; !ok: it is the failure as JSON text (normally a JSON string). The shell moves the
// answer to its main thread before it reaches the page.
using Resolver = std::function<void(bool ok, std::string answer_json)>;

struct Invocation {
  std::string command;       // e.g. "run_morvane"
  nlohmann::json arguments;  // the argument object sent by the page
  Resolver resolve;
};

// Takes the invocation when it names one of the seven commands (true) and answers it through
// the resolver exactly once; returns false, without answering, for any other name.
bool route_command(Invocation invocation);

// The same on a runtime of the caller's (the one above uses the process-wide runtime).
bool route_command(Invocation invocation, runtime::TaskRuntime& runtime);

}  // namespace morvane
