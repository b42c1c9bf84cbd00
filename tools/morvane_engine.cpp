// Developer tool: the engine and the back end's commands without a window.
//
//   morvane-engine [--mesh-optimizer PATH] < request.json
//     One "morvane-native-v1" request on standard input, one reply on standard output: compact
//     JSON with sorted keys and a newline. The exit status is 0 for every reply, error replies
//     included. Standard input that is not JSON: one line on standard error, status 2.
//
//   morvane-engine invoke NAME < arguments.json
//     Runs the command NAME with the argument object on standard input (empty input counts as {})
//     through the same router the page uses, with the gltfpack of the resource folder beside this
//     executable located and verified as at start-up. Prints one line,
//     {"ok":true,"value":ANSWER} or {"ok":false,"error":FAILURE}, where ANSWER and FAILURE are the
//     JSON texts the page would receive, byte for byte. The exit status is 0 for every answer.

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "backend/router.hpp"
#include "backend/sidecar.hpp"
#include "base/json_dump.hpp"
#include "platform/os/freed_memory.hpp"
#include "tools/dispatch.hpp"

namespace {

constexpr const char* kUsage =
    "usage: morvane-engine [--mesh-optimizer PATH] < request.json\n"
    "       morvane-engine invoke NAME < arguments.json\n";

std::string read_standard_input() {
  return std::string((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
}

void write_all(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int run_request(morvane::MeshOptimizerPath mesh_optimizer) {
  std::string text = read_standard_input();
  morvane::Json request = morvane::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) {
    std::fprintf(stderr, "morvane-engine: standard input is not a JSON value\n");
    return 2;
  }
  morvane::Json reply = morvane::run_native_request(request, mesh_optimizer);
  std::string out = morvane::dump_json(reply);
  out += '\n';
  write_all(out);
  return 0;
}

int run_invoke(std::string command) {
  std::string text = read_standard_input();
  bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  morvane::Json arguments =
      blank ? morvane::Json::object() : morvane::Json::parse(text, nullptr, false);
  if (arguments.is_discarded()) {
    std::fprintf(stderr, "morvane-engine: standard input is not a JSON value\n");
    return 2;
  }

  // As at start-up: an unresolvable resource folder is a set-up failure; a missing or altered
  // gltfpack only leaves mesh optimisation unavailable.
  if (auto located = morvane::locate_sidecar(); !located) {
    std::fprintf(stderr, "morvane-engine: %s\n", located.error().c_str());
    return 1;
  }

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::pair<bool, std::string>> answer;
  morvane::Invocation invocation{command, std::move(arguments), [&](bool ok, std::string json) {
                                   std::lock_guard lock(mutex);
                                   if (!answer) answer.emplace(ok, std::move(json));
                                   answered.notify_all();
                                 }};
  if (!morvane::route_command(std::move(invocation))) {
    // What the shell answers for a name the router does not take.
    morvane::Json failure = "Command " + command + " not found";
    std::lock_guard lock(mutex);
    answer.emplace(false, morvane::dump_json(failure));
  }
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return answer.has_value(); });
  write_all(answer->first ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":");
  write_all(answer->second);
  write_all("}\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The application's handling of freed memory, so that this tool's peaks are the back end's.
  morvane::os::return_freed_memory_promptly();
  if (argc >= 2 && std::string_view(argv[1]) == "invoke") {
    if (argc != 3) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return run_invoke(argv[2]);
  }
  morvane::MeshOptimizerPath mesh_optimizer;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--mesh-optimizer" && i + 1 < argc) {
      mesh_optimizer = std::filesystem::path(argv[++i]);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return run_request(std::move(mesh_optimizer));
}
