#include <gtest/gtest.h>

#include "base/options.hpp"
#include "tools/dispatch.hpp"
#include "tools/protocol.hpp"

namespace morvane {
namespace {

Json run(const char* text) {
  return run_native_request(Json::parse(text), std::nullopt);
}

TEST(Dispatch, RefusalsFollowTheStepOrder) {
  struct Case {
    const char* request;
    const char* error;
    Json tool;
  };
  const Case cases[] = {
      {R"([1,2])", "Missing tool", nullptr},
      {R"("pot")", "Missing tool", nullptr},
      {R"({})", "Missing tool", nullptr},
      {R"({"tool":5})", "Missing tool", 5},
      {R"({"tool":"Pot"})", "Unsupported tool: Pot", "Pot"},
      {R"({"tool":"pot "})", "Unsupported tool: pot ", "pot "},
      {R"({"tool":"nope","options":[]})", "Unsupported tool: nope", "nope"},
      {R"({"tool":"pot","input":7})", "Missing input", "pot"},
      {R"({"tool":"pot","options":[]})", "Missing input", "pot"},
      {R"({"tool":"pot","input":"a.png","options":[]})", "options must be an object", "pot"},
      {R"({"tool":"inspect","input":"a.png","options":null})", "options must be an object",
       "inspect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Json reply = run(c.request);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.error);
    EXPECT_EQ(reply["tool"], c.tool);
  }
}

TEST(Dispatch, CapabilitiesIgnoreTheRestOfTheRequest) {
  Json reply = run(R"({"tool":"capabilities","options":null})");
  EXPECT_EQ(reply.dump(),
            R"({"ok":true,"product":"Morvane","protocol":"morvane-native-v1","tools":["inspect",)"
            R"("pot","scale-pot","normal-map","compress","convert","quantize","color-adjust",)"
            R"("seamless","remove-background","material-maps","texture-rip","mesh-optimize"],)"
            R"("version":"0.3.0"})");
}

TEST(Dispatch, ErrorReplyKeysAreSorted) {
  EXPECT_EQ(run(R"({"tool":"x"})").dump(),
            R"({"error":"Unsupported tool: x","ok":false,"tool":"x"})");
}

TEST(DefaultOutputPath, ReplacesTheFileNameWithStemToolAndFormat) {
  struct Case {
    const char* input;
    const char* tool;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"/art/brick.png", "convert", "webp", "/art/brick-convert.webp"},
      {"/art/brick.png", "convert", "JPG", "/art/brick-convert.JPG"},
      {"brick.tar.png", "pot", "png", "brick.tar-pot.png"},
      {"rel/dir/.hidden", "pot", "png", "rel/dir/.hidden-pot.png"},
      {"noext", "quantize", "png", "noext-quantize.png"},
      {"/art/.a.b", "pot", "png", "/art/.a-pot.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_output_path(c.input, c.tool, c.format).string(), c.expected) << c.input;
  }
}

TEST(Options, NumberBooleanAndTextRules) {
  Json o = Json::parse(
      R"({"text":"512","big":1e9,"neg":-5,"int":300,"null":null,"t":true,"ts":"true","one":1,
          "s":" Up ","arr":[1]})");
  EXPECT_EQ(number_option(o, "text", 7, 0, 1000), 7);
  EXPECT_EQ(number_option(o, "big", 7, 0, 1000), 1000);
  EXPECT_EQ(number_option(o, "neg", 7, 0, 1000), 0);
  EXPECT_EQ(number_option(o, "int", 7, 0, 1000), 300.0);
  EXPECT_EQ(number_option(o, "null", 7, 0, 1000), 7);
  EXPECT_EQ(number_option(o, "missing", 7, 0, 1000), 7);
  EXPECT_EQ(number_option(Json::array(), "int", 7, 0, 1000), 7);
  EXPECT_TRUE(bool_option(o, "t", false));
  EXPECT_FALSE(bool_option(o, "ts", false));
  EXPECT_FALSE(bool_option(o, "one", false));
  EXPECT_EQ(text_option(o, "s", "up"), " Up ");
  EXPECT_EQ(text_option(o, "arr", "up"), "up");
}

}  // namespace
}  // namespace morvane
