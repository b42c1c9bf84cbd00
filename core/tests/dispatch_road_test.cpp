// The common image road through the dispatch: load, guard, operation, encode, atomic write and the
// reply, checked on small images written by the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/encode_image.hpp"
#include "codecs/load_image.hpp"
#include "support/temp_dir.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class DispatchRoad : public ::testing::Test {
 protected:
  // Writes a w x h PNG whose pixels follow a simple pattern; alpha is 255 except at (0, 0).
  fs::path write_png(const std::string& name, std::uint32_t w, std::uint32_t h,
                     std::uint8_t corner_alpha = 255) {
    Rgba8Image img = Rgba8Image::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 37);
        p[1] = static_cast<std::uint8_t>(y * 91);
        p[2] = static_cast<std::uint8_t>((x + y) * 13);
        p[3] = 255;
      }
    }
    img.at(0, 0)[3] = corner_alpha;
    auto bytes = encode_image(img, "png", Json::object());
    EXPECT_TRUE(bytes.ok());
    return tmp_.write(name, bytes.ok() ? *bytes : Bytes{});
  }

  static std::vector<std::string> keys(const Json& reply) {
    std::vector<std::string> out;
    for (auto it = reply.begin(); it != reply.end(); ++it) out.push_back(it.key());
    return out;
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  const testing::TempDir tmp_{"road"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(DispatchRoad, InspectReportsSizeBytesAndAlpha) {
  for (std::uint8_t alpha : {255, 254}) {
    fs::path in = write_png("a.png", 5, 3, alpha);
    Json reply = run_native_request(
        {{"tool", "inspect"}, {"input", in.string()}, {"output", in.string()}}, std::nullopt);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["width"], 5);
    EXPECT_EQ(reply["height"], 3);
    EXPECT_EQ(reply["bytes"], fs::file_size(in));
    EXPECT_EQ(reply["has_alpha"], alpha != 255);
    EXPECT_EQ(keys(reply),
              (std::vector<std::string>{"bytes", "has_alpha", "height", "ok", "tool", "width"}));
  }
  EXPECT_EQ(files(), std::vector<fs::path>{"a.png"});
}

TEST_F(DispatchRoad, ConvertWritesBesideTheInputAndAnswersTheFullReply) {
  fs::path in = write_png("brick.png", 4, 2);
  Json reply = run_native_request(
      {{"tool", "convert"}, {"input", in.string()}, {"options", {{"format", "webp"}}}},
      std::nullopt);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["output"], (dir_ / "brick-convert.webp").string());
  EXPECT_EQ(reply["name"], "brick-convert.webp");
  EXPECT_EQ(reply["format"], "webp");
  EXPECT_EQ(reply["output_size"], Json::array({4, 2}));
  EXPECT_EQ(reply["bytes"], fs::file_size(dir_ / "brick-convert.webp"));
  auto back = load_image(dir_ / "brick-convert.webp");
  ASSERT_TRUE(back.ok()) << back.error();
  auto source = load_image(in);
  EXPECT_TRUE(back->pixels == source->pixels);  // lossless by default
}

// A PNG made into a JPEG straight from its bytes answers as through the image: the same reply and
// bytes, or load_image's message with nothing written.
TEST_F(DispatchRoad, ConvertPngToJpegAnswersAsThroughTheImage) {
  for (const char* format : {"jpg", "jpeg"}) {
    SCOPED_TRACE(format);
    fs::path in = write_png("tile.png", 300, 70, 0);
    Json reply = run_native_request(
        {{"tool", "convert"}, {"input", in.string()}, {"options", {{"format", format}}}},
        std::nullopt);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const fs::path out = dir_ / (std::string("tile-convert.") + format);
    EXPECT_EQ(reply["output"], out.string());
    EXPECT_EQ(reply["format"], format);
    EXPECT_EQ(reply["output_size"], Json::array({300, 70}));
    EXPECT_EQ(reply["width"], 300);
    EXPECT_EQ(reply["bytes"], fs::file_size(out));
    auto expected = encode_image(*load_image(in), "jpg", Json::object());
    ASSERT_TRUE(expected.ok());
    std::ifstream file(out, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == *expected);
    fs::remove(out);
  }

  // Cut in the middle of its image data.
  const fs::path whole = write_png("whole.png", 300, 70);
  std::ifstream file(whole, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  bytes.resize(bytes.size() / 2);
  const fs::path cut = tmp_.write("cut.png", bytes);
  auto loaded = load_image(cut);
  ASSERT_FALSE(loaded.ok());
  Json reply = run_native_request(
      {{"tool", "convert"}, {"input", cut.string()}, {"options", {{"format", "jpg"}}}},
      std::nullopt);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], loaded.error());
  EXPECT_EQ(files(), (std::vector<fs::path>{"cut.png", "tile.png", "whole.png"}));
}

TEST_F(DispatchRoad, RefusalsWriteNothing) {
  fs::path in = write_png("brick.png", 4, 2);
  struct Case {
    Json request;
    std::string error;
  };
  const Case cases[] = {
      // The encoder refuses upper-case format texts after the guard passed.
      {{{"tool", "convert"}, {"input", in.string()}, {"options", {{"format", "JPG"}}}},
       "Unsupported output format: JPG"},
      // A text "true" is not a boolean: the guard refuses the input as output.
      {{{"tool", "convert"},
        {"input", in.string()},
        {"output", in.string()},
        {"overwrite_input", "true"}},
       "Refusing to overwrite input. Set overwrite_input:true explicitly."},
      // A refused path wins over the operation's own refusals.
      {{{"tool", "scale-pot"},
        {"input", in.string()},
        {"output", (dir_ / ".." / "x.png").string()},
        {"options", {{"factor", -1}}}},
       "Output paths must not contain parent-directory traversal"},
      // A load failure wins over every output-path problem.
      {{{"tool", "pot"}, {"input", (dir_ / "missing.png").string()}, {"output", "../x.png"}},
       "No such file or directory (os error 2)"},
      // A NUL would cut a path short: "brick.png<NUL>x" must not load or write brick.png.
      {{{"tool", "inspect"}, {"input", in.string() + std::string(1, '\0') + "x"}},
       "Paths must not contain NUL characters"},
      {{{"tool", "convert"},
        {"input", in.string()},
        {"output", in.string() + std::string(1, '\0') + ".webp"},
        {"overwrite_input", true}},
       "Paths must not contain NUL characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json reply = run_native_request(c.request, std::nullopt);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.error);
  }
  EXPECT_EQ(files(), std::vector<fs::path>{"brick.png"});
}

TEST_F(DispatchRoad, PotReplyCarriesItsExtrasInSortedOrder) {
  fs::path in = write_png("brick.png", 300, 200);
  fs::path out = dir_ / "custom.png";
  Json reply = run_native_request(
      {{"tool", "pot"}, {"input", in.string()}, {"output", out.string()}}, std::nullopt);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(keys(reply),
            (std::vector<std::string>{"bytes", "format", "height", "input", "name", "ok", "output",
                                      "output_size", "padding", "scale_factor", "source_size",
                                      "tool", "width"}));
  EXPECT_EQ(reply["name"], "brick-pot.png");  // from the input, not the output
  EXPECT_EQ(reply["output"], out.string());
  EXPECT_EQ(reply["source_size"], Json::array({300, 200}));
}

TEST_F(DispatchRoad, CompressAnswersItsThreeKeys) {
  fs::path in = write_png("brick.png", 16, 16);
  Json reply = run_native_request(
      {{"tool", "compress"}, {"input", in.string()}, {"options", {{"type", "keep"}}}},
      std::nullopt);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(keys(reply),
            (std::vector<std::string>{"bytes", "format", "height", "input", "kept_original", "name",
                                      "ok", "original_size", "output", "output_size", "savings",
                                      "tool", "width"}));
  EXPECT_EQ(reply["kept_original"], true);
  EXPECT_EQ(reply["savings"], 0.0);
  EXPECT_EQ(reply["bytes"], reply["original_size"]);
  EXPECT_EQ(reply["output"], (dir_ / "brick-compress.png").string());
}

}  // namespace
}  // namespace morvane
