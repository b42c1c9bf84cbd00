// Developer tool: one "morvane-native-v1" request on standard input, one reply on standard output.
//
//   morvane-engine [--mesh-optimizer PATH] < request.json
//
// The reply is compact JSON with sorted keys and a newline; the exit status is 0 for every reply,
// error replies included. Standard input that is not JSON: one line on standard error, status 2.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatch.hpp"

int main(int argc, char** argv) {
  morvane::MeshOptimizerPath mesh_optimizer;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--mesh-optimizer" && i + 1 < argc) {
      mesh_optimizer = std::filesystem::path(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: morvane-engine [--mesh-optimizer PATH] < request.json\n");
      return 2;
    }
  }

  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  morvane::Json request = morvane::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) {
    std::fprintf(stderr, "morvane-engine: standard input is not a JSON value\n");
    return 2;
  }
  morvane::Json reply = morvane::run_native_request(request, mesh_optimizer);
  std::string out = reply.dump(-1, ' ', false, morvane::Json::error_handler_t::replace);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
