// The developer tool's contract: one request on standard input, one reply line with sorted keys
// on standard output, exit status 0 for every reply and 2 for input that is not JSON.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun run_tool(const std::string& stdin_text, const std::string& args = "") {
  const char* bin_dir = std::getenv("MORVANE_BIN_DIR");
  if (!bin_dir) return {};
  auto input = std::filesystem::temp_directory_path() /
               ("morvane-engine-tool-" + std::to_string(::getpid()) + ".json");
  std::ofstream(input, std::ios::binary) << stdin_text;
  std::string command =
      std::string(bin_dir) + "/morvane-engine " + args + " < '" + input.string() + "' 2>/dev/null";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::filesystem::remove(input);
  return run;
}

TEST(EngineTool, AnswersEveryRequestWithOneSortedLine) {
  if (!std::getenv("MORVANE_BIN_DIR")) GTEST_SKIP() << "MORVANE_BIN_DIR not set";
  struct Case {
    const char* stdin_text;
    const char* args;
    int status;
    const char* out;
  };
  const Case cases[] = {
      {R"({"tool":"nope"})", "", 0,
       "{\"error\":\"Unsupported tool: nope\",\"ok\":false,\"tool\":\"nope\"}\n"},
      {"[]", "", 0, "{\"error\":\"Missing tool\",\"ok\":false,\"tool\":null}\n"},
      {R"({"tool":"capabilities"})", "--mesh-optimizer /nonexistent", 0,
       "{\"ok\":true,\"product\":\"Morvane\",\"protocol\":\"morvane-native-v1\",\"tools\":["
       "\"inspect\",\"pot\",\"scale-pot\",\"normal-map\",\"compress\",\"convert\",\"quantize\","
       "\"color-adjust\",\"seamless\",\"remove-background\",\"material-maps\",\"texture-rip\","
       "\"mesh-optimize\"],\"version\":\"0.3.0\"}\n"},
      {"{not json", "", 2, ""},
      {"", "", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stdin_text);
    ToolRun run = run_tool(c.stdin_text, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
