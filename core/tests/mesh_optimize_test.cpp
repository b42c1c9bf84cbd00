// The gltfpack runner: against small fake optimizers written by the tests (to see the exact
// argument vector and every failure road) and against the real gltfpack on meshes made here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/dispatch.hpp"
#include "tools/mesh_optimize.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class MeshOptimize : public ::testing::Test {
 protected:
  void SetUp() override { mesh_ = write("scene.obj", kTriangleObj); }

  fs::path write(const fs::path& name, const std::string& text) { return tmp_.write(name, text); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A fake optimizer: records its arguments (NUL-separated) in args.bin, then runs `body` with
  // $out set to the value after "-o".
  fs::path fake(const std::string& body) {
    fs::path script = dir_ / "fake-gltfpack";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\0' \"$@\" > '" << (dir_ / "args.bin").string() << "'\n"
                          << "out=''; prev=''\n"
                          << "for a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; "
                             "done\n"
                          << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  fs::path fake_writing_glb() { return fake("printf 'glTF\\002\\000\\000\\000' > \"$out\""); }

  std::vector<std::string> recorded_arguments() {
    std::string raw = read(dir_ / "args.bin");
    std::vector<std::string> args;
    std::string current;
    for (char c : raw) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    return args;
  }

  // gltfpack's "-o" is the output's own name in a temporary folder beside the output:
  // ".morvane-<pid>-<n>.tmp/<name>".
  static void expect_temp_beside(const std::string& arg, const fs::path& output) {
    const fs::path temp(arg);
    EXPECT_EQ(temp.filename(), output.filename()) << arg;
    const fs::path folder = temp.parent_path();
    const std::string name = folder.filename().string();
    EXPECT_EQ(folder.parent_path(), output.parent_path()) << arg;
    EXPECT_TRUE(name.starts_with(".morvane-")) << arg;
    EXPECT_TRUE(name.ends_with(".tmp")) << arg;
  }

  Result<Json> run(const Json& request, const Json& options,
                   const std::optional<fs::path>& optimizer) {
    return run_mesh_optimize(request, request.at("input").get<std::string>(), options, optimizer);
  }
  Json request_for(const fs::path& input, const fs::path& output) {
    return Json{{"tool", "mesh-optimize"}, {"input", input.string()}, {"output", output.string()}};
  }

  static constexpr const char* kTriangleObj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

  const testing::TempDir tmp_{"mesh"};
  const fs::path dir_ = tmp_.path();
  fs::path mesh_;
};

TEST_F(MeshOptimize, ArgumentVectorFollowsTheOptions) {
  struct Case {
    const char* options;
    std::vector<std::string> tail;  // after "-i", input, "-o", output
  };
  const Case cases[] = {
      {R"({})", {"-kn", "-km"}},
      {R"({"simplify_ratio":1})", {"-kn", "-km"}},
      {R"({"simplify_ratio":"0.5"})", {"-kn", "-km"}},
      {R"({"simplify_ratio":2})", {"-kn", "-km"}},
      {R"({"simplify_ratio":0.5})", {"-si", "0.5", "-kn", "-km"}},
      {R"({"simplify_ratio":0.01})", {"-si", "0.05", "-kn", "-km"}},
      {R"({"simplify_ratio":0.123456789})", {"-si", "0.123456789", "-kn", "-km"}},
      {R"({"simplify_ratio":0.3333333333333333})", {"-si", "0.3333333333333333", "-kn", "-km"}},
      {R"({"keep_extras":true})", {"-kn", "-km", "-ke"}},
      {R"({"keep_named_nodes":false})", {"-km"}},
      {R"({"keep_named_nodes":"false","keep_named_materials":false})", {"-kn"}},
      {R"({"quantize":false})", {"-kn", "-km", "-noq"}},
      {R"({"quantize":0})", {"-kn", "-km"}},
      {R"({"quantize":"false"})", {"-kn", "-km"}},
      {R"({"simplify_ratio":0.25,"keep_extras":true,"quantize":false})",
       {"-si", "0.25", "-kn", "-km", "-ke", "-noq"}},
  };
  const fs::path optimizer = fake_writing_glb();
  const fs::path output = dir_ / "out.glb";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto reply = run(request_for(mesh_, output), Json::parse(c.options), optimizer);
    ASSERT_TRUE(reply.ok()) << reply.error();
    std::vector<std::string> args = recorded_arguments();
    ASSERT_GE(args.size(), 4u);
    expect_temp_beside(args[3], output);
    std::vector<std::string> expected{"-i", mesh_.string(), "-o", args[3]};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(args, expected);
  }
}

TEST_F(MeshOptimize, AwkwardPathsArriveAsSingleArguments) {
  // Spaces, quotes, shell syntax and bytes that are not UTF-8 reach the child untouched; a relative
  // path that starts with "-" is passed as "./-..." so it can never read as an option.
  const std::string names[] = {"with space.obj", "quote's \"x\".obj", "$(touch pwned);.obj",
                               "bad\xff\xfe.obj"};
  const fs::path optimizer = fake_writing_glb();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::path input = write(name, kTriangleObj);
    fs::path output = dir_ / ("out " + name + ".glb");
    auto reply = run(request_for(input, output), Json::object(), optimizer);
    ASSERT_TRUE(reply.ok()) << reply.error();
    auto args = recorded_arguments();
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[1], input.string());
    expect_temp_beside(args[3], output);
  }
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  write("-kn.obj", kTriangleObj);
  auto reply = run(Json{{"input", "-kn.obj"}}, Json::object(), optimizer);
  fs::current_path(old);
  ASSERT_TRUE(reply.ok()) << reply.error();
  auto args = recorded_arguments();
  EXPECT_EQ(args[1], "./-kn.obj");
  expect_temp_beside(args[3], "-kn.optimized.glb");
  EXPECT_EQ((*reply)["input"], "-kn.obj");
  EXPECT_EQ((*reply)["output"], "-kn.optimized.glb");
}

TEST_F(MeshOptimize, DefaultOutputReplacesTheExtension) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {{"car.gltf", "car.optimized.glb"},
                        {"model", "model.optimized.glb"},
                        {"two.dots.obj", "two.dots.optimized.glb"}};
  const fs::path optimizer = fake_writing_glb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    fs::path input = write(c.input, fs::path(c.input).extension() == ".gltf" ? "{}" : kTriangleObj);
    auto reply = run(Json{{"input", input.string()}}, Json::object(), optimizer);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ((*reply)["output"], (dir_ / c.output).string());
    EXPECT_TRUE(fs::is_regular_file(dir_ / c.output));
  }
}

TEST_F(MeshOptimize, ReplyAndCreatedFolders) {
  const fs::path output = dir_ / "new" / "deeper" / "out.glb";
  auto reply = run(request_for(mesh_, output), Json::object(), fake_writing_glb());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->dump(), Json({{"bytes", 8},
                                 {"input", mesh_.string()},
                                 {"ok", true},
                                 {"output", output.string()},
                                 {"tool", "mesh-optimize"}})
                               .dump());
}

TEST_F(MeshOptimize, RefusalsBeforeTheChildStarts) {
  const fs::path optimizer = fake_writing_glb();
  fs::create_directory(dir_ / "folder.obj");
  fs::create_symlink(dir_ / "nowhere.obj", dir_ / "dangling.obj");
  // Sparse files: the size test reads metadata only.
  fs::path huge = write("huge.obj", "");
  fs::resize_file(huge, 268'435'457);

  struct Case {
    Json request;
    bool with_optimizer;
    std::string error;
  };
  const Case cases[] = {
      {request_for(dir_ / "missing.obj", dir_ / "o.glb"), false,
       "Bundled mesh optimizer not found"},
      {request_for(dir_ / "missing.obj", dir_ / "o.glb"), true,
       "No such file or directory (os error 2)"},
      {request_for(dir_ / "dangling.obj", dir_ / "o.glb"), true,
       "No such file or directory (os error 2)"},
      {request_for(dir_ / "folder.obj", dir_ / "o.glb"), true, "Mesh input must be a regular file"},
      {request_for(huge, dir_ / "o.glb"), true, "Mesh input exceeds 256 MiB"},
      {request_for(mesh_, mesh_), true,
       "Refusing to overwrite input. Set overwrite_input:true explicitly."},
      {request_for(mesh_, dir_ / "a" / ".." / "o.glb"), true,
       "Output paths must not contain parent-directory traversal"},
      {request_for(mesh_.string() + std::string(1, '\0') + "x", dir_ / "o.glb"), true,
       "Paths must not contain NUL characters"},
      {request_for(mesh_, mesh_.string() + std::string(1, '\0') + ".glb"), true,
       "Paths must not contain NUL characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    fs::remove(dir_ / "args.bin");
    auto reply =
        run(c.request, Json::object(), c.with_optimizer ? std::optional(optimizer) : std::nullopt);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_FALSE(fs::exists(dir_ / "args.bin")) << "the optimizer was started";
  }

  // Exactly the limit is accepted.
  fs::path limit = write("limit.obj", "");
  fs::resize_file(limit, 268'435'456);
  EXPECT_TRUE(run(request_for(limit, dir_ / "l.glb"), Json::object(), optimizer).ok());
}

TEST_F(MeshOptimize, ChildOutcomesAndResultChecks) {
  // Whatever goes wrong, the file that was at the output path before stays as it was and nothing
  // else is left beside it: gltfpack writes a temporary file that replaces the output only once
  // it has passed every check.
  struct Case {
    const char* body;
    std::string error;  // empty with ok true means success
    bool ok;
  };
  const Case cases[] = {
      {"printf 'bad input\\377\\n' >&2; exit 1", "bad input\xEF\xBF\xBD\n", false},
      {"exit 1", "", false},
      {"printf 'partial' > \"$out\"; echo oops >&2; exit 3", "oops\n", false},
      {"echo dying >&2; kill -9 $$", "dying\nMesh optimizer stopped by signal 9 (Killed)", false},
      // Killed half way through writing its output.
      {"printf 'glTF\\002\\000' > \"$out\"; kill -9 $$",
       "Mesh optimizer stopped by signal 9 (Killed)", false},
      {"printf '{\"asset\":{}}' > \"$out\"", "Mesh optimizer produced no valid GLB", false},
      {"printf 'glT' > \"$out\"", "Mesh optimizer produced no valid GLB", false},
      {": > \"$out\"", "Mesh optimizer produced no valid GLB", false},
      {"true", "No such file or directory (os error 2)", false},
      {"mkdir \"$out\"", "Mesh optimizer did not produce a regular file", false},
      {"exec truncate -s 268435457 \"$out\"", "Mesh output exceeds 256 MiB", false},
      // A chatty child fills both pipes many times over and must still be waited for.
      {"head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; "
       "printf 'glTF' > \"$out\"",
       "", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const fs::path folder = dir_ / ("run" + std::to_string(n++));
    fs::create_directory(folder);
    const fs::path output = folder / "out.glb";
    std::ofstream(output) << "previous";
    auto reply = run(request_for(mesh_, output), Json::object(), fake(c.body));
    EXPECT_EQ(reply.ok(), c.ok);
    if (!reply.ok()) {
      EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(read(output), c.ok ? "glTF" : "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

TEST_F(MeshOptimize, ProgramThatCannotStart) {
  fs::path not_executable = write("plain.txt", "nothing");
  auto reply = run(request_for(mesh_, dir_ / "o.glb"), Json::object(), not_executable);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Permission denied (os error 13)");
  reply = run(request_for(mesh_, dir_ / "o.glb"), Json::object(), dir_ / "no-such-program");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "No such file or directory (os error 2)");
}

// The real gltfpack: the copy shipped in the build's resource folder, else the system's.
std::optional<fs::path> real_gltfpack() {
  if (const char* bin = std::getenv("MORVANE_BIN_DIR")) {
    fs::path shipped = fs::path(bin) / "resources" / "meshoptimizer" / "gltfpack";
    if (fs::exists(shipped)) return shipped;
  }
  if (fs::exists("/usr/bin/gltfpack")) return fs::path("/usr/bin/gltfpack");
  return std::nullopt;
}

// One triangle as glTF, its positions inline; with `image_uri`, a material whose base colour
// texture is that image.
std::string triangle_gltf(const std::string& image_uri = "") {
  std::string text =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":)"
      R"("data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
      R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
      R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0,)";
  if (image_uri.empty()) {
    return text + R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";
  }
  return text + R"("images":[{"uri":")" + image_uri +
         R"("}],"textures":[{"source":0}],)"
         R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}]})";
}

TEST_F(MeshOptimize, RealGltfpackOnObjAndGltf) {
  auto gltfpack = real_gltfpack();
  if (!gltfpack) GTEST_SKIP() << "gltfpack is not installed";
  const fs::path gltf = write("tri angle.gltf", triangle_gltf());
  const fs::path dashed = write("-dash 'odd' \xff.obj", kTriangleObj);
  for (const fs::path& input : {mesh_, gltf, dashed}) {
    SCOPED_TRACE(input.string());
    Json request{{"tool", "mesh-optimize"},
                 {"input", input.string()},
                 {"options", {{"simplify_ratio", 0.5}, {"quantize", false}}}};
    Json reply = run_native_request(request, gltfpack);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    fs::path output = reply["output"].get<std::string>();
    EXPECT_EQ(output, fs::path(input).replace_extension("optimized.glb"));
    std::string bytes = read(output);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(reply["bytes"], bytes.size());
  }

  // gltfpack's own refusal of a mesh it cannot read comes back as its standard error text.
  const fs::path broken = write("broken.gltf", "{ not json");
  Json reply =
      run_native_request(Json{{"tool", "mesh-optimize"}, {"input", broken.string()}}, gltfpack);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_FALSE(reply["error"].get<std::string>().empty());
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(MeshOptimize, InputsReadOnlyTheirOwnFiles) {
  // A secret beside the input's folder, named by a glTF image, a GLB buffer, an OBJ's material
  // library or that library's texture: refused before gltfpack starts, naming the reference.
  write("secret.png", "TOP SECRET");
  write("x.mtl", "newmtl m\nmap_Kd ../secret.png\n");
  fs::create_directory(dir_ / "model");
  write("model/own.mtl", "newmtl m\nmap_Kd ../secret.png\n");
  std::string glb_json = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../secret.png"}]})";
  glb_json.resize(64, ' ');
  std::string glb = std::string("glTF\2\0\0\0\x54\0\0\0\x40\0\0\0JSON", 20) + glb_json;
  struct Case {
    const char* name;
    std::string content;
    std::string reference;
  };
  const Case cases[] = {
      {"scene.gltf", triangle_gltf("../../../../../../../../etc/passwd"),
       "../../../../../../../../etc/passwd"},
      {"scene.gltf", triangle_gltf("../secret.png"), "../secret.png"},
      {"scene.glb", glb, "../secret.png"},
      {"scene.obj", "mtllib ../x.mtl\n" + std::string(kTriangleObj), "../x.mtl"},
      {"scene.obj", "mtllib own.mtl\n" + std::string(kTriangleObj), "../secret.png"},
  };
  const fs::path optimizer = fake_writing_glb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const fs::path input = write(fs::path("model") / c.name, c.content);
    auto reply = run(request_for(input, dir_ / "model" / "out.glb"), Json::object(), optimizer);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(),
              "Mesh input refers to a file outside its folder: \"" + c.reference + "\"");
    EXPECT_FALSE(fs::exists(dir_ / "args.bin")) << "the optimizer was started";
    fs::remove(input);
  }
  EXPECT_EQ(names_in(dir_ / "model"), std::vector<std::string>{"own.mtl"});

  // The real gltfpack embeds what an image names: a texture of the input's own goes in, the
  // secret never does.
  auto gltfpack = real_gltfpack();
  if (!gltfpack) GTEST_SKIP() << "gltfpack is not installed";
  write("model/own.png", "OWN TEXTURE");
  for (const char* uri : {"own.png", "../secret.png", "..%2Fsecret.png"}) {
    SCOPED_TRACE(uri);
    const fs::path input = write("model/scene.gltf", triangle_gltf(uri));
    Json reply =
        run_native_request(Json{{"tool", "mesh-optimize"}, {"input", input.string()}}, gltfpack);
    if (std::string(uri) == "own.png") {
      ASSERT_EQ(reply["ok"], true) << reply.dump();
      EXPECT_NE(read(reply["output"].get<std::string>()).find("OWN TEXTURE"), std::string::npos);
    } else {
      EXPECT_EQ(reply["ok"], false);
      EXPECT_FALSE(fs::exists(dir_ / "model" / "scene.optimized.glb"));
    }
    fs::remove(dir_ / "model" / "scene.optimized.glb");
  }
}

TEST_F(MeshOptimize, GltfpackRunsConfined) {
  // Standard input is /dev/null and no descriptor of ours reaches the child, not even one opened
  // without close-on-exec.
  const int leaked = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);
  ASSERT_GE(leaked, 50);
  const std::string fd = std::to_string(leaked);
  auto reply = run(
      request_for(mesh_, dir_ / "o.glb"), Json::object(),
      fake("readlink /proc/$$/fd/0 >&2; [ -e /proc/$$/fd/" + fd + " ] && echo leaked >&2; exit 1"));
  ::close(leaked);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "/dev/null\n");

  // Each broken limit ends the run with its own message, in time; the previous output stays and
  // nothing is left beside it.
  ConfinedLimits tight = mesh_optimizer_limits();
  tight.deadline = std::chrono::seconds(1);
  ConfinedLimits busy = mesh_optimizer_limits();
  busy.cpu_seconds = 1;
  struct Case {
    const char* body;
    ConfinedLimits limits;
    const char* error;
  };
  const Case cases[] = {
      {"exec sleep 60", tight, "Mesh optimizer took longer than 1 second"},
      {"while :; do :; done", busy, "Mesh optimizer used more than 1 second of processor time"},
      {"exec head -c 268435457 /dev/zero > \"$out\"", mesh_optimizer_limits(),
       "Mesh output exceeds 256 MiB"},
      // Standard error is kept up to 64 KiB, and read to its end.
      {"head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 2", mesh_optimizer_limits(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const fs::path folder = dir_ / "confined";
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::ofstream(folder / "out.glb") << "previous";
    const auto start = std::chrono::steady_clock::now();
    auto r = run_mesh_optimize(request_for(mesh_, folder / "out.glb"), mesh_, Json::object(),
                               fake(c.body), c.limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error ? c.error : std::string(64 * 1024, 'x'));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.glb"});
    EXPECT_EQ(read(folder / "out.glb"), "previous");
  }

  // The real gltfpack on 28 bytes that make it grow without end: it meets the address-space
  // limit, and the next mesh is optimised as usual.
  auto gltfpack = real_gltfpack();
  if (!gltfpack) GTEST_SKIP() << "gltfpack is not installed";
  const fs::path bomb = write("bomb.obj", "v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 ");
  ASSERT_EQ(fs::file_size(bomb), 28u);
  ConfinedLimits small = mesh_optimizer_limits();
  small.address_space_bytes = std::uint64_t{1} << 30;
  auto grown = run_mesh_optimize(request_for(bomb, dir_ / "bomb.glb"), bomb, Json::object(),
                                 gltfpack, small);
  ASSERT_FALSE(grown.ok());
  EXPECT_EQ(grown.error(), "Mesh optimizer ran out of memory (its limit is 1 GiB)");
  EXPECT_FALSE(fs::exists(dir_ / "bomb.glb"));
  auto next = run_mesh_optimize(request_for(mesh_, dir_ / "next.glb"), mesh_, Json::object(),
                                gltfpack, small);
  EXPECT_TRUE(next.ok()) << next.error();
}

TEST_F(MeshOptimize, OutputKeepsItsContainer) {
  // gltfpack writes the container the output's name asks for: a ".gltf" output is JSON (with a
  // ".bin" and copies of the images beside it), which is no GLB; nothing of it is left.
  auto gltfpack = real_gltfpack();
  if (!gltfpack) GTEST_SKIP() << "gltfpack is not installed";
  const fs::path folder = dir_ / "textured";
  fs::create_directory(folder);
  write("textured/own.png", "OWN TEXTURE");
  const fs::path input = write("textured/scene.gltf", triangle_gltf("own.png"));
  struct Case {
    const char* output;
    const char* error;  // nullptr: a GLB is written
  };
  const Case cases[] = {
      {"out.gltf", "Mesh optimizer produced no valid GLB"},
      {"OUT.GLTF", "Mesh optimizer produced no valid GLB"},
      {"out.GLB", nullptr},
      {"out.dat", ""},  // gltfpack's own refusal of the extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Json reply = run_native_request(Json{{"tool", "mesh-optimize"},
                                         {"input", input.string()},
                                         {"output", (folder / c.output).string()}},
                                    gltfpack);
    if (!c.error) {
      ASSERT_EQ(reply["ok"], true) << reply.dump();
      EXPECT_EQ(read(folder / c.output).substr(0, 4), "glTF");
      fs::remove(folder / c.output);
    } else {
      ASSERT_EQ(reply["ok"], false);
      if (*c.error) {
        EXPECT_EQ(reply["error"], c.error);
      }
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"own.png", "scene.gltf"}));
  }
}

}  // namespace
}  // namespace morvane
