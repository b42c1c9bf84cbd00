// Fresh result paths, the destination each request receives, and the compress rename.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>

#include "backend/request_preparation.hpp"
#include "backend/results_folder.hpp"
#include "backend/sidecar.hpp"
#include "backend_fixtures.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
namespace fs = std::filesystem;

class ResultsPath : public BackendTest {};

TEST_F(ResultsPath, NamesCarryNanosecondsAndTheSequence) {
  // Each test runs in a process of its own, so this is the process's first result path.
  auto first = results_path("png");
  auto second = results_path("materials");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(fs::is_directory(results()));
  EXPECT_EQ(first->parent_path(), results());
  const std::regex name("result-([1-9][0-9]{18,})-([0-9]+)\\.(png|materials)");
  std::smatch m1, m2;
  const std::string n1 = first->filename().string(), n2 = second->filename().string();
  ASSERT_TRUE(std::regex_match(n1, m1, name)) << n1;
  ASSERT_TRUE(std::regex_match(n2, m2, name)) << n2;
  EXPECT_EQ(m1[2], "0");
  EXPECT_EQ(m2[2], "1");
  EXPECT_EQ(m2[3], "materials");
  EXPECT_LE(std::stoull(m1[1]), std::stoull(m2[1]));
  EXPECT_FALSE(fs::exists(*first));  // only the engine creates the file
}

TEST_F(ResultsPath, BaseFolderFollowsLocalAppData) {
  // A folder that cannot be created takes no number.
  write("blocker", "a file where a folder should be");
  ::setenv("LOCALAPPDATA", (dir_ / "blocker").c_str(), 1);
  auto refused = results_path("png");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Not a directory (os error 20)");
  EXPECT_EQ(result_sequence.load(), 0u);

  // Unset: the system temporary folder.
  ::unsetenv("LOCALAPPDATA");
  ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  fs::create_directories(dir_ / "tmp");
  auto in_temp = results_path("png");
  ASSERT_TRUE(in_temp.ok()) << in_temp.error();
  EXPECT_EQ(in_temp->parent_path(), dir_ / "tmp" / "Morvane" / "results");
  ::unsetenv("TMPDIR");

  // Set but empty: relative to the current folder.
  ::setenv("LOCALAPPDATA", "", 1);
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  auto relative = results_path("png");
  fs::current_path(old);
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_EQ(relative->parent_path(), fs::path("Morvane/results"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Morvane" / "results"));
  EXPECT_EQ(relative->filename().string().substr(relative->filename().string().size() - 6),
            "-1.png");
}

TEST_F(ResultsPath, EachLevelIsAPrivateFolderOfTheRunningUser) {
  auto first = results_path("png");
  ASSERT_TRUE(first.ok()) << first.error();
  for (const fs::path& level : {results().parent_path(), results()}) {
    struct stat st {};
    ASSERT_EQ(::lstat(level.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }

  const fs::path own = results().parent_path();
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path named;
    const char* reason;
  } cases[] = {
      {"results writable by the group", [&] { fs::permissions(results(), fs::perms(0770)); },
       results(), "can be written by other users"},
      {"Morvane writable by everyone", [&] { fs::permissions(own, fs::perms(01777)); }, own,
       "can be written by other users"},
      {"results a link to another folder",
       [&] {
         fs::remove_all(results());
         fs::create_directory_symlink(elsewhere, results());
       },
       results(), "is not a real folder (a link or a file)"},
      {"Morvane a link",
       [&] {
         fs::remove_all(own);
         fs::create_directory_symlink(elsewhere, own);
       },
       own, "is not a real folder (a link or a file)"},
      {"results a file",
       [&] {
         fs::remove_all(results());
         write("local/Morvane/results", "x");
       },
       results(), "is not a real folder (a link or a file)"},
  };
  const std::uint64_t taken = result_sequence.load();
  for (const auto& c : cases) {
    fs::remove_all(own);
    ASSERT_TRUE(results_path("png").ok()) << c.what;
    c.make();
    auto refused = results_path("png");
    ASSERT_FALSE(refused.ok()) << c.what;
    EXPECT_EQ(refused.error(), "The results folder " + c.named.string() + " " + c.reason) << c.what;
  }
  EXPECT_EQ(result_sequence.load(), taken + std::size(cases));  // a refusal takes no number
}

TEST_F(ResultsPath, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_TRUE(results_path("png").ok());
  ASSERT_EQ(::chown(results().c_str(), 65534, 65534), 0);
  auto refused = results_path("png");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "The results folder " + results().string() + " belongs to another user");
}

class PrepareRequest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    image_ = write_image("brick.png", 6, 4);
  }
  fs::path image_;
};

TEST_F(PrepareRequest, DestinationByTool) {
  const std::string in = image_.string();
  struct Case {
    Json request;
    bool takes_number;
    const char* reply_key;  // where the filled path shows, or nullptr
    const char* suffix;     // its ending
    const char* error;      // the engine's or preparation's failure, or nullptr
  };
  const Case cases[] = {
      {{{"tool", "inspect"}, {"input", in}}, false, nullptr, nullptr, nullptr},
      {{{"tool", "capabilities"}}, false, nullptr, nullptr, nullptr},
      {{{"tool", "quantize"}, {"input", in}}, true, "output", ".png", nullptr},
      {{{"tool", "convert"}, {"input", in}}, true, "output", ".png", nullptr},
      {{{"tool", "convert"}, {"input", in}, {"options", {{"format", 5}}}},
       true,
       "output",
       ".png",
       nullptr},
      {{{"tool", "convert"}, {"input", in}, {"options", {{"format", "jpeg"}}}},
       true,
       "output",
       ".jpeg",
       nullptr},
      {{{"tool", "convert"}, {"input", in}, {"options", "webp"}},
       true,
       nullptr,
       nullptr,
       "options must be an object"},
      {{{"tool", "material-maps"}, {"input", in}}, true, "output_dir", ".materials", nullptr},
      {{{"tool", "nope"}, {"input", in}}, true, nullptr, nullptr, "Unsupported tool: nope"},
      {{{"tool", ""}, {"input", in}}, true, nullptr, nullptr, "Unsupported tool: "},
  };
  std::uint64_t expected_sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto reply = prepare_and_run_request(c.request, std::nullopt);
    ASSERT_TRUE(reply.ok()) << reply.error();
    if (c.takes_number) ++expected_sequence;
    EXPECT_EQ(result_sequence.load(), expected_sequence);
    if (c.error) {
      EXPECT_EQ((*reply)["error"], c.error);
      continue;
    }
    EXPECT_EQ((*reply)["ok"], true) << reply->dump();
    if (c.reply_key) {
      fs::path filled = (*reply)[c.reply_key].get<std::string>();
      EXPECT_EQ(filled.parent_path(), results());
      const std::string name = filled.filename().string();
      EXPECT_TRUE(name.starts_with("result-") && name.ends_with(c.suffix)) << name;
      EXPECT_TRUE(fs::exists(filled));
    }
  }
}

// Every tool the engine offers, and "capabilities", against the destination rules of the road:
// nothing for the tools that write nothing, a folder for the material maps, a GLB for meshes and
// a PNG for every other tool (convert's format option and compress's rename aside).
TEST_F(PrepareRequest, EveryToolGetsTheDestinationOfItsOutputRule) {
  struct Expected {
    const char* key;  // the key filled, or nullptr
    const char* extension;
    ExtensionSource source;
  };
  const std::map<std::string, Expected> expected = {
      {"capabilities", {nullptr, nullptr, ExtensionSource::Fixed}},
      {"inspect", {nullptr, nullptr, ExtensionSource::Fixed}},
      {"pot", {"output", ".png", ExtensionSource::Fixed}},
      {"scale-pot", {"output", ".png", ExtensionSource::Fixed}},
      {"normal-map", {"output", ".png", ExtensionSource::Fixed}},
      {"compress", {"output", ".png", ExtensionSource::ChosenFormat}},
      {"convert", {"output", ".png", ExtensionSource::FormatOption}},
      {"quantize", {"output", ".png", ExtensionSource::Fixed}},
      {"color-adjust", {"output", ".png", ExtensionSource::Fixed}},
      {"seamless", {"output", ".png", ExtensionSource::Fixed}},
      {"remove-background", {"output", ".png", ExtensionSource::Fixed}},
      {"material-maps", {"output_dir", ".materials", ExtensionSource::Fixed}},
      {"texture-rip", {"output", ".png", ExtensionSource::Fixed}},
      {"mesh-optimize", {"output", ".glb", ExtensionSource::Fixed}},
      {"Pot", {"output", ".png", ExtensionSource::Fixed}},  // names no tool
  };
  Json tools = capabilities_reply()["tools"];
  tools.push_back("capabilities");
  tools.push_back("Pot");
  ASSERT_EQ(tools.size(), expected.size());
  for (const Json& tool : tools) {
    SCOPED_TRACE(tool.dump());
    ASSERT_TRUE(expected.contains(tool.get<std::string>()));
    const Expected& e = expected.at(tool.get<std::string>());
    const Json request{
        {"tool", tool}, {"input", image_.string()}, {"options", {{"format", "webp"}}}};
    Json filled = request;
    auto rule = fill_destination(filled);
    ASSERT_TRUE(rule.ok()) << rule.error();
    EXPECT_EQ(rule->source, e.source);
    if (!e.key) {
      EXPECT_EQ(filled, request);
      continue;
    }
    ASSERT_EQ(filled.size(), request.size() + 1) << filled.dump();
    const fs::path path = filled.at(e.key).get<std::string>();
    EXPECT_EQ(path.parent_path(), results());
    // convert follows its format option; every other tool ignores it.
    EXPECT_EQ(path.extension(), tool == "convert" ? ".webp" : e.extension);
  }
}

TEST_F(PrepareRequest, PresentDestinationsAreLeftAlone) {
  const std::string in = image_.string();
  // "output": null counts as present; the engine then writes beside the input.
  auto reply = prepare_and_run_request(
      Json{{"tool", "quantize"}, {"input", in}, {"output", nullptr}}, std::nullopt);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["output"], (dir_ / "brick-quantize.png").string());
  EXPECT_EQ(result_sequence.load(), 0u);

  // material-maps with "output_dir" gets an "output" (which it does not use) and keeps its folder.
  reply = prepare_and_run_request(
      Json{{"tool", "material-maps"}, {"input", in}, {"output_dir", (dir_ / "maps").string()}},
      std::nullopt);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["output_dir"], (dir_ / "maps").string()) << reply->dump();
  EXPECT_EQ(result_sequence.load(), 1u);
}

TEST_F(PrepareRequest, AResultsFolderRemovedOrMadeReadOnlyBetweenTwoRuns) {
  const Json request{{"tool", "convert"}, {"input", image_.string()}};
  auto first = prepare_and_run_request(request, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ((*first)["ok"], true) << first->dump();

  // Removed: the next run makes it again.
  fs::remove_all(results().parent_path());
  auto second = prepare_and_run_request(request, std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ((*second)["ok"], true) << second->dump();
  const auto before = testing::files_in(results());
  ASSERT_EQ(before.size(), 1u);

  // Read-only: a read-only mount of the folder for root (who may write anywhere), else no write
  // permission. The run fails with the system's text and leaves nothing behind.
  const bool mounted =
      ::mount(results().c_str(), results().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
      ::mount(nullptr, results().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  if (!mounted) {
    ::umount2(results().c_str(), MNT_DETACH);
    fs::permissions(results(), fs::perms(0500));
  }
  auto third = prepare_and_run_request(request, std::nullopt);
  const auto after = testing::files_in(results());
  if (mounted) {
    ::umount2(results().c_str(), MNT_DETACH);
  } else {
    fs::permissions(results(), fs::perms(0700));
  }
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ((*third)["ok"], false);
  EXPECT_EQ((*third)["error"],
            mounted ? "Read-only file system (os error 30)" : "Permission denied (os error 13)");
  EXPECT_EQ(after, before);
}

TEST_F(PrepareRequest, Refusals) {
  struct Case {
    Json request;
    const char* error;
  };
  const Case cases[] = {
      {Json::array({1, 2}), "Missing tool"},
      {nullptr, "Missing tool"},
      {{{"tool", 5}}, "Missing tool"},
      {{{"input", "x.png"}}, "Missing tool"},
      {{{"tool", "convert"}, {"input", "x.png"}, {"options", {{"format", "PNG"}}}},
       "Unsupported output format"},
      {{{"tool", "convert"}, {"input", "x.png"}, {"options", {{"format", "gif"}}}},
       "Unsupported output format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto reply = prepare_and_run_request(c.request, std::nullopt);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_EQ(result_sequence.load(), 0u);
  EXPECT_FALSE(fs::exists(results()));  // refused before any folder was made
}

TEST_F(PrepareRequest, AResultsFolderThatIsNotUtf8CannotTravelInARequest) {
  ::setenv("LOCALAPPDATA", (dir_ / "caf\xe9").c_str(), 1);
  auto reply =
      prepare_and_run_request(Json{{"tool", "quantize"}, {"input", image_.string()}}, std::nullopt);
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.error().starts_with("The results folder path is not valid Unicode"))
      << reply.error();
  EXPECT_EQ(testing::files_in(dir_ / "caf\xe9" / "Morvane" / "results").size(), 0u);
}

TEST_F(PrepareRequest, MeshRequestsGetAGlbPathAndTheVerifiedGltfpack) {
  const fs::path mesh = write("scene.obj", testing::kTriangleObj);
  auto gltfpack = find_verified_sidecar(testing::shipped_resources());
  ASSERT_TRUE(gltfpack.has_value());
  auto reply =
      prepare_and_run_request(Json{{"tool", "mesh-optimize"}, {"input", mesh.string()}}, gltfpack);
  ASSERT_TRUE(reply.ok());
  ASSERT_EQ((*reply)["ok"], true) << reply->dump();
  fs::path output = (*reply)["output"].get<std::string>();
  EXPECT_EQ(output.parent_path(), results());
  EXPECT_EQ(output.extension(), ".glb");
}

TEST_F(PrepareRequest, CompressResultTakesTheChosenExtension) {
  const std::string in = image_.string();
  auto compress = [&](const char* type, Json extra = Json::object()) {
    Json request{{"tool", "compress"},
                 {"input", in},
                 {"options", {{"compression_type", type}, {"never_increase", false}}}};
    request.update(extra);
    return prepare_and_run_request(request, std::nullopt);
  };

  // PNG stays where it was written.
  auto png = compress("png_lossless");
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_EQ((*png)["format"], "png");
  EXPECT_TRUE(fs::exists((*png)["output"].get<std::string>()));

  // WebP is moved to .webp, and the reply names the moved file; nothing else changes.
  auto webp = compress("webp_lossless");
  ASSERT_TRUE(webp.ok()) << webp.error();
  const fs::path moved = (*webp)["output"].get<std::string>();
  EXPECT_EQ(moved.extension(), ".webp");
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(fs::path(moved).replace_extension("png")));
  EXPECT_EQ((*webp)["name"], "brick-compress.webp");
  EXPECT_EQ(testing::files_in(results()).size(), 2u);

  // The new name would be the input itself: the guard refuses and the written file is deleted.
  const fs::path webp_input = write_image("art.webp", 6, 4, "webp");
  auto refused = prepare_and_run_request(
      Json{{"tool", "compress"},
           {"input", webp_input.string()},
           {"output", (dir_ / "art.png").string()},
           {"options", {{"compression_type", "webp_lossless"}, {"never_increase", false}}}},
      std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Refusing to overwrite input. Set overwrite_input:true explicitly.");
  EXPECT_FALSE(fs::exists(dir_ / "art.png"));
  EXPECT_TRUE(fs::exists(webp_input));

  // An engine failure comes back unchanged, as a reply.
  auto failed = compress("zip");
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ((*failed)["ok"], false);
  EXPECT_EQ((*failed)["error"], "Unsupported compression type");
}

TEST_F(PrepareRequest, CompressPostStepNeedsItsReplyKeys) {
  const fs::path written = write("r/result-1-0.png", "bytes");
  struct Case {
    Json reply;
    const char* error;  // nullptr: answered unchanged
  };
  const Case cases[] = {
      {{{"ok", true}, {"output", written.string()}, {"input", "x"}}, "Missing compression format"},
      {{{"ok", true}, {"format", "webp"}, {"input", "x"}}, "Missing output"},
      {{{"ok", true}, {"format", "webp"}, {"output", written.string()}}, "Missing input"},
      {{{"ok", true}, {"format", "png"}, {"output", written.string()}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    auto result = rename_compress_result(Json::object(), c.reply);
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(*result, c.reply);
    }
    EXPECT_TRUE(fs::exists(written));  // these failures leave the file where it is
  }
}

}  // namespace
}  // namespace morvane
