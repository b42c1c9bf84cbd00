#include "platform/shell/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace morvane::shell {
namespace {

TEST(ParseBridgeMessage, ReadsCommandAndArguments) {
  auto message = parse_bridge_message(R"({"cmd":"run_morvane","args":{"request":{"tool":"pot"}}})");
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message->command, "run_morvane");
  EXPECT_EQ(message->arguments, (nlohmann::json{{"request", {{"tool", "pot"}}}}));
  for (const char* text : {R"({"cmd":"x"})", R"({"cmd":"x","args":null})"}) {
    auto m = parse_bridge_message(text);
    ASSERT_TRUE(m.ok()) << text;
    EXPECT_EQ(m->arguments, nlohmann::json::object());
  }
}

TEST(ParseBridgeMessage, RefusesAnythingElseWithAClearText) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "Malformed message: not JSON"},
      {"not json", "Malformed message: not JSON"},
      {"{\"cmd\":\"x\"", "Malformed message: not JSON"},
      {"\xff\xfe", "Malformed message: not JSON"},
      {"[1,2]", "Malformed message: not an object"},
      {"\"text\"", "Malformed message: not an object"},
      {"{}", "Malformed message: no command name"},
      {R"({"cmd":5})", "Malformed message: no command name"},
      {R"({"cmd":"x","args":[1]})", "Malformed message: arguments of x are not an object"},
      {R"({"cmd":"x","args":"a"})", "Malformed message: arguments of x are not an object"},
      {std::string(100000, '['), "Message nested too deeply"},
      {"{\"cmd\":\"x\",\"args\":{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}}",
       "Message nested too deeply"},
      {std::string(kMaxMessageBytes + 1, ' '), "Message too large"},
  };
  for (const auto& c : cases) {
    auto message = parse_bridge_message(c.text);
    ASSERT_FALSE(message.ok()) << c.text.substr(0, 40);
    EXPECT_EQ(message.error(), c.error) << c.text.substr(0, 40);
  }
  // Brackets inside strings are not nesting.
  EXPECT_TRUE(parse_bridge_message("{\"cmd\":\"" + std::string(1000, '[') + "\"}").ok());
}

TEST(AnswerEnvelope, KeepsTheValueTextAsItIs) {
  EXPECT_EQ(answer_envelope(true, R"({"b":1,"a":2})"), R"([true,{"b":1,"a":2}])");
  EXPECT_EQ(answer_envelope(false, failure_json("Missing tool")), R"([false,"Missing tool"])");
  EXPECT_EQ(answer_envelope(true, ""), "[true,null]");
  EXPECT_EQ(failure_json("say \"hi\"\n"), R"("say \"hi\"\n")");
  EXPECT_EQ(failure_json("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\"");
}

// A toolkit stand-in that records what the built-in commands ask of it.
struct FakeHost : BuiltinHost {
  std::vector<std::pair<std::string, std::string>> delivered;
  std::vector<std::pair<std::string, nlohmann::json>> dialogs;
  void open_dialog(const nlohmann::json& options, Resolver resolve) override {
    dialogs.emplace_back("open", options);
    resolve(true, R"(["/a.png"])");
  }
  void save_dialog(const nlohmann::json& options, Resolver resolve) override {
    dialogs.emplace_back("save", options);
    resolve(true, "null");
  }
  void deliver_event(const std::string& event, const std::string& payload) override {
    delivered.emplace_back(event, payload);
  }
};

struct Answer {
  int count = 0;
  bool ok = false;
  std::string json;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest()
      : allowed_(*resolve_capability(built_in_permission_catalogue(), main_window_capability())),
        dispatcher_(
            allowed_, {"event", "webview", "dialog"},
            [this](Invocation invocation) {
              own_.push_back(invocation.command);
              if (invocation.command != "backend_status") return false;
              invocation.resolve(true, R"({"available":true})");
              return true;
            },
            host_) {}

  Answer call(const std::string& text, CallSource source = {"main", CallContext::Local}) {
    Answer answer;
    auto message = parse_bridge_message(text);
    EXPECT_TRUE(message.ok()) << text;
    dispatcher_.dispatch(source, std::move(message.value()), [&](bool ok, std::string json) {
      ++answer.count;
      answer.ok = ok;
      answer.json = std::move(json);
    });
    EXPECT_EQ(answer.count, 1) << text;
    return answer;
  }

  AllowedCommands allowed_;
  FakeHost host_;
  std::vector<std::string> own_;
  BridgeDispatcher dispatcher_;
};

TEST_F(DispatcherTest, OwnCommandsReachTheHandlerUngated) {
  const Answer status = call(R"({"cmd":"backend_status"})");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.json, R"({"available":true})");
  const Answer unknown = call(R"({"cmd":"Backend_status"})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, R"("Command Backend_status not found")");
  EXPECT_EQ(own_, (std::vector<std::string>{"backend_status", "Backend_status"}));
}

TEST_F(DispatcherTest, BuiltInCommandsOutsideTheGrantsAreRefused) {
  for (const char* key : {"plugin:window|close", "plugin:updater|check", "plugin:dialog|ask",
                          "plugin:event|emit", "plugin:nothing|x", "plugin:"}) {
    const Answer answer = call(std::string(R"({"cmd":")") + key + "\"}");
    EXPECT_FALSE(answer.ok) << key;
    EXPECT_EQ(answer.json, failure_json(std::string(key) + " not allowed on window \"main\""));
  }
  EXPECT_TRUE(own_.empty());
}

TEST_F(DispatcherTest, RemotePagesAndOtherWindowsReachNothing) {
  const Answer remote = call(R"({"cmd":"backend_status"})", {"main", CallContext::Remote});
  EXPECT_FALSE(remote.ok);
  const Answer other = call(R"({"cmd":"plugin:dialog|open"})", {"second", CallContext::Local});
  EXPECT_FALSE(other.ok);
  EXPECT_TRUE(own_.empty());
  EXPECT_TRUE(host_.dialogs.empty());
}

TEST_F(DispatcherTest, EventsReachListenersUntilUnlisten) {
  dispatcher_.emit("update-progress", "{}");
  EXPECT_TRUE(host_.delivered.empty());
  const Answer id = call(R"({"cmd":"plugin:event|listen","args":{"event":"update-progress"}})");
  ASSERT_TRUE(id.ok);
  dispatcher_.emit("update-progress", R"({"downloaded":1,"total":null})");
  const Answer emitted = call(
      R"({"cmd":"plugin:event|emit_to","args":{"target":"main","event":"update-progress","payload":[1]}})");
  EXPECT_TRUE(emitted.ok);
  EXPECT_EQ(call(R"({"cmd":"plugin:event|unlisten","args":{"event":"update-progress","eventId":)" +
                 id.json + "}}")
                .json,
            "null");
  dispatcher_.emit("update-progress", "{}");
  call(R"({"cmd":"plugin:event|listen","args":{"event":"update-progress"}})");
  dispatcher_.events().clear();
  dispatcher_.emit("update-progress", "{}");
  EXPECT_EQ(host_.delivered, (std::vector<std::pair<std::string, std::string>>{
                                 {"update-progress", R"({"downloaded":1,"total":null})"},
                                 {"update-progress", "[1]"}}));
}

TEST_F(DispatcherTest, BuiltInArgumentsAreChecked) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"cmd":"plugin:event|listen"})",
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {R"({"cmd":"plugin:event|listen","args":{"event":5}})",
       "invalid args `event` for command `listen`: invalid type: number, expected a string"},
      {R"({"cmd":"plugin:event|listen","args":{"event":"a b"}})",
       "invalid args `event` for command `listen`: invalid event name"},
      {R"({"cmd":"plugin:event|unlisten","args":{"event":"a"}})",
       "invalid args `eventId` for command `unlisten`: command unlisten missing required key "
       "eventId"},
      {R"({"cmd":"plugin:event|unlisten","args":{"event":"a","eventId":-1}})",
       "invalid args `eventId` for command `unlisten`: invalid type, expected a listener id"},
      {R"({"cmd":"plugin:event|emit_to","args":{"event":"a"}})",
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {R"({"cmd":"plugin:dialog|open","args":{"options":3}})",
       "invalid args `options` for command `open`: invalid type: number, expected an object"},
  };
  for (const auto& c : cases) {
    const Answer answer = call(c.text);
    EXPECT_FALSE(answer.ok) << c.text;
    EXPECT_EQ(answer.json, failure_json(c.error)) << c.text;
  }
}

TEST_F(DispatcherTest, DialogsAndWebviewsAnswer) {
  const Answer open = call(R"({"cmd":"plugin:dialog|open","args":{"options":{"multiple":true}}})");
  EXPECT_EQ(open.json, R"(["/a.png"])");
  const Answer save = call(R"({"cmd":"plugin:dialog|save"})");
  EXPECT_EQ(save.json, "null");
  ASSERT_EQ(host_.dialogs.size(), 2u);
  EXPECT_EQ(host_.dialogs[0].second, (nlohmann::json{{"multiple", true}}));
  EXPECT_EQ(host_.dialogs[1].second, nlohmann::json::object());
  const Answer views = call(R"({"cmd":"plugin:webview|get_all_webviews"})");
  EXPECT_EQ(views.json, R"([{"label":"main","windowLabel":"main"}])");
}

TEST(DispatcherPlugins, DialogCommandsNeedTheDialogPlugin) {
  const auto allowed =
      *resolve_capability(built_in_permission_catalogue(), main_window_capability());
  FakeHost host;
  BridgeDispatcher dispatcher(allowed, {"event", "webview"}, nullptr, host);
  Answer answer;
  dispatcher.dispatch({"main", CallContext::Local},
                      *parse_bridge_message(R"({"cmd":"plugin:dialog|open"})"),
                      [&](bool ok, std::string json) {
                        ++answer.count;
                        answer.ok = ok;
                        answer.json = json;
                      });
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.json, R"("Command plugin:dialog|open not found")");
  EXPECT_TRUE(host.dialogs.empty());
}

}  // namespace
}  // namespace morvane::shell
