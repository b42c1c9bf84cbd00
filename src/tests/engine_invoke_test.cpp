// The developer tool's contract, which checks outside the C++ tests rely on: `invoke NAME` prints
// exactly what the page would receive, and the request mode is unchanged.

#include <gtest/gtest.h>

#include "backend_fixtures.hpp"
#include "base/child_process.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
namespace fs = std::filesystem;

class EngineTool : public BackendTest {
 protected:
  struct Run {
    int code = -1;
    std::string out;
  };
  // Runs morvane-engine with `arguments`, its standard input from the file holding `input`.
  Run run(const std::string& arguments, const std::string& input) {
    const fs::path engine = fs::path(std::getenv("MORVANE_BIN_DIR")) / "morvane-engine";
    const fs::path stdin_file = write("stdin.json", input);
    auto outcome = run_child_process("/bin/sh", {"-c", "\"$0\" " + arguments + " < \"$1\"",
                                                 engine.string(), stdin_file.string()});
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    if (!outcome.ok()) return {};
    return Run{outcome->exited ? outcome->code : -1,
               std::string(outcome->standard_output.begin(), outcome->standard_output.end())};
  }
};

TEST_F(EngineTool, InvokePrintsThePageAnswer) {
  const fs::path image = write_image("brick.png", 2, 2);
  struct Case {
    const char* arguments;
    std::string input;
    std::string line;
  };
  const Case cases[] = {
      {"invoke backend_status", "",
       "{\"ok\":true,\"value\":{\"available\":true,\"mode\":\"native\",\"path\":null,"
       "\"message\":\"Ready \xE2\x80\x94 native local processing.\"}}\n"},
      {"invoke Backend_status", "{}",
       "{\"ok\":false,\"error\":\"Command Backend_status not found\"}\n"},
      {"invoke run_morvane", "{}",
       "{\"ok\":false,\"error\":\"invalid args `request` for command `run_morvane`: command "
       "run_morvane missing required key request\"}\n"},
      {"invoke run_morvane", R"({"request":{"tool":"nope"}})",
       R"({"ok":true,"value":{"error":"Unsupported tool: nope","ok":false,"tool":"nope"}})"
       "\n"},
      {"invoke image_preview", R"({"path":"model.glb"})",
       "{\"ok\":false,\"error\":\"Unsupported image format\"}\n"},
      {"invoke run_morvane",
       R"({"request":{"tool":"inspect","input":")" + image.string() + R"("}})",
       R"({"ok":true,"value":{"bytes":)" + std::to_string(fs::file_size(image)) +
           R"(,"has_alpha":false,"height":2,"ok":true,"tool":"inspect","width":2}})"
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + std::string(" ") + c.input);
    Run r = run(c.arguments, c.input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.line);
  }
}

TEST_F(EngineTool, RequestModeAndBadInput) {
  Run capabilities = run("", R"({"tool":"capabilities"})");
  EXPECT_EQ(capabilities.code, 0);
  EXPECT_TRUE(capabilities.out.starts_with(R"({"ok":true,"product":"Morvane",)"));
  EXPECT_TRUE(capabilities.out.ends_with("}\n"));

  Run error = run("", R"({"tool":"x"})");
  EXPECT_EQ(error.out, "{\"error\":\"Unsupported tool: x\",\"ok\":false,\"tool\":\"x\"}\n");

  EXPECT_EQ(run("", "not json").code, 2);
  EXPECT_EQ(run("invoke backend_status", "not json").code, 2);
}

// The engine starts without the network library and the libraries it brings: the updater loads it
// when an update check first needs it. The dynamic loader lists what a start loads and stops.
TEST_F(EngineTool, StartsWithoutTheNetworkLibrary) {
  const fs::path engine = fs::path(std::getenv("MORVANE_BIN_DIR")) / "morvane-engine";
  auto listed =
      run_child_process("/bin/sh", {"-c", "LD_TRACE_LOADED_OBJECTS=1 \"$0\"", engine.string()});
  ASSERT_TRUE(listed.ok()) << listed.error();
  const std::string libraries(listed->standard_output.begin(), listed->standard_output.end());
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  for (const char* library : {"libcurl", "libssl", "libcrypto"}) {
    EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
  }
}

}  // namespace
}  // namespace morvane
