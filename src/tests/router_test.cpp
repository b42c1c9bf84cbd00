// The command router as the shell calls it: names, argument errors, answers, and many heavy
// commands at once on the task runtime.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "backend/router.hpp"
#include "backend/sidecar.hpp"
#include "backend_fixtures.hpp"
#include "platform/runtime/task_runtime.hpp"
#include "router_answers.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
namespace fs = std::filesystem;

using testing::RouterAnswers;

RouterAnswers::Answer invoke(const std::string& command, nlohmann::json arguments) {
  RouterAnswers answers;
  EXPECT_TRUE(answers.send(command, std::move(arguments), 0)) << command;
  return answers.wait_all()[0];
}

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump();
}

TEST(Router, BackendStatusIsAlwaysTheSameRecord) {
  for (int i = 0; i < 2; ++i) {
    auto a = invoke("backend_status", nlohmann::json{{"ignored", 1}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json,
              "{\"available\":true,\"mode\":\"native\",\"path\":null,"
              "\"message\":\"Ready \xE2\x80\x94 native local processing.\"}");
  }
}

TEST(Router, OtherNamesAreNotTaken) {
  RouterAnswers answers;
  for (const char* name : {"Backend_status", "backend_status ", "run_morvanex", "RUN_MORVANE", "",
                           "image-preview", "plugin:dialog|open"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(answers.send(name, nlohmann::json::object(), 0));
  }
}

TEST(Router, ArgumentErrorsComeBeforeTheBody) {
  struct Case {
    const char* command;
    nlohmann::json arguments;
    std::string error;
  };
  const std::string type_error =
      "[json.exception.type_error.302] type must be string, but is number";
  const Case cases[] = {
      {"run_morvane", nlohmann::json::object(),
       "invalid args `request` for command `run_morvane`: command run_morvane missing required "
       "key request"},
      {"run_morvane", nullptr,
       "invalid args `request` for command `run_morvane`: command run_morvane missing required "
       "key request"},
      {"image_preview",
       {{"path", 5}},
       "invalid args `path` for command `image_preview`: " + type_error},
      {"mesh_preview",
       {{"file", "a.glb"}},
       "invalid args `path` for command `mesh_preview`: command mesh_preview missing required key "
       "path"},
      {"export_output",
       {{"source", 1}, {"destination", 2}},
       "invalid args `source` for command `export_output`: " + type_error},
      {"export_output",
       {{"source", "a"}, {"destination", "/b"}},
       "invalid args `input` for command `export_output`: command export_output missing required "
       "key input"},
      {"export_output",
       {{"source", "a"}, {"destination", nullptr}, {"input", "c"}},
       "invalid args `destination` for command `export_output`: [json.exception.type_error.302] "
       "type must be string, but is null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto a = invoke(c.command, c.arguments);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, json_string(c.error));
  }
}

TEST(Router, UpdateCommandsWithoutAnEndpoint) {
  // The check resolves with its status record; the install is rejected with the same text.
  auto check = invoke("check_for_update", nlohmann::json::object());
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.json,
            R"({"available":false,"currentVersion":"0.0.0","version":null,"notes":null,)"
            R"("pubDate":null,"error":"No update endpoint is configured for this build."})");
  auto install = invoke("install_update", nlohmann::json::object());
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.json, json_string("No update endpoint is configured for this build."));
}

class RouterWithFiles : public BackendTest {};

TEST_F(RouterWithFiles, RunMorvaneAnswersTheEngineReply) {
  // request null reaches preparation, which refuses it.
  auto null_request = invoke("run_morvane", {{"request", nullptr}});
  EXPECT_FALSE(null_request.ok);
  EXPECT_EQ(null_request.json, json_string("Missing tool"));

  // An engine error is a successful answer carrying the error reply, keys sorted.
  auto engine_error = invoke("run_morvane", {{"request", {{"tool", "nope"}, {"input", "x"}}}});
  EXPECT_TRUE(engine_error.ok);
  EXPECT_EQ(engine_error.json, R"({"error":"Unsupported tool: nope","ok":false,"tool":"nope"})");

  const fs::path image = write_image("brick.png", 4, 4);
  auto run = invoke("run_morvane", {{"request", {{"tool", "convert"}, {"input", image.string()}}}});
  ASSERT_TRUE(run.ok) << run.json;
  auto reply = nlohmann::json::parse(run.json);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_TRUE(fs::exists(reply["output"].get<std::string>()));
}

TEST_F(RouterWithFiles, ExportAnswersNullAndFailuresAsText) {
  const fs::path source = write("result.png", "bytes");
  const fs::path input = write("input.png", "input");
  auto saved = invoke("export_output", {{"source", source.string()},
                                        {"destination", (dir_ / "saved.png").string()},
                                        {"input", input.string()}});
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.json, "null");
  EXPECT_EQ(testing::read_text(dir_ / "saved.png"), "bytes");

  auto refused = invoke(
      "export_output",
      {{"source", source.string()}, {"destination", input.string()}, {"input", input.string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json,
            json_string("Refusing to overwrite input. Set overwrite_input:true explicitly."));
  EXPECT_EQ(testing::read_text(input), "input");
}

TEST_F(RouterWithFiles, ManyRunsAndPreviewsAtOnce) {
  ASSERT_TRUE(locate_sidecar(testing::shipped_resources()).ok());
  const fs::path png = write_image("photo.png", 16, 8);
  const fs::path tga = write_tga("texture.tga", 4, 4);
  const fs::path obj = write("scene.obj", testing::kTriangleObj);

  RouterAnswers answers;
  const std::size_t rounds = 6;
  std::size_t slot = 0;
  for (std::size_t i = 0; i < rounds; ++i) {
    answers.send("image_preview", {{"path", png.string()}}, slot++);
    answers.send("image_preview", {{"path", tga.string()}}, slot++);
    answers.send("mesh_preview", {{"path", obj.string()}}, slot++);
    answers.send("run_morvane", {{"request", {{"tool", "quantize"}, {"input", png.string()}}}},
                 slot++);
  }
  auto all = answers.wait_all();
  std::set<std::string> outputs;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].calls, 1);
    ASSERT_TRUE(all[i].ok) << all[i].json;
    switch (i % 4) {
      case 0:
      case 1:
        EXPECT_TRUE(all[i].json.starts_with("\"data:image/png;base64,iVBORw0KGgo"));
        EXPECT_TRUE(all[i].json.ends_with("\""));
        break;
      case 2:
        EXPECT_TRUE(all[i].json.starts_with("\"Z2xURg"));  // "glTF"
        break;
      case 3:
        outputs.insert(nlohmann::json::parse(all[i].json)["output"].get<std::string>());
        break;
    }
  }
  // Every run got its own result; the previews' conversions are gone.
  EXPECT_EQ(outputs.size(), rounds);
  EXPECT_EQ(testing::files_in(results()).size(), rounds);
}

}  // namespace
}  // namespace morvane
