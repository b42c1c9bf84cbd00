#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/output_files.hpp"
#include "codecs/encode_image.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTraversal = "Output paths must not contain parent-directory traversal";
constexpr const char* kRefusal =
    "Refusing to overwrite input. Set overwrite_input:true explicitly.";
constexpr const char* kNotRegular = "Refusing to replace an output that is not a regular file";
// A writer with no input to protect, as after a guard with overwrite_input.
const OutputGuard kNoInput{};

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = fs::current_path(); }
  void TearDown() override {
    fs::current_path(cwd_);
    output_write_hooks = {};
  }

  fs::path make_file(const fs::path& relative, const std::string& text = "x") {
    fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every entry of a folder, hidden ones included, by name.
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  template <class R>
  static std::string error_of(const R& s) {
    return s.ok() ? "(ok)" : s.error();
  }

  const testing::TempDir tmp_{"output"};
  const fs::path dir_ = tmp_.path();
  fs::path cwd_;
};

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST_F(OutputFiles, TraversalIsRefusedWhateverTheOverwriteFlag) {
  const fs::path input = make_file("in.png");
  for (const char* output : {"out/../a.png", "out\\..\\a.png", "../a.png", "..", "a/..",
                             "/tmp/x/..\\y.png", "..\\a.png"}) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(output) + (overwrite ? " overwrite" : ""));
      EXPECT_EQ(error_of(check_output_path(input, output, overwrite)), kTraversal);
    }
  }
  // Two points inside a name are an ordinary name.
  for (const char* name : {"my..file.png", "final..png", "...", "..a", "a.."}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(check_output_path(input, dir_ / "sub" / name, false).ok());
  }
}

TEST_F(OutputFiles, OverwriteSkipsEveryOtherTest) {
  const fs::path input = make_file("in.png");
  EXPECT_TRUE(check_output_path(input, input, true).ok());
  EXPECT_TRUE(check_output_path(dir_ / "missing.png", dir_ / "out.png", true).ok());
}

TEST_F(OutputFiles, MissingInputGivesTheOsText) {
  EXPECT_EQ(error_of(check_output_path(dir_ / "missing.png", dir_ / "out.png", false)),
            "No such file or directory (os error 2)");
}

TEST_F(OutputFiles, TheInputItselfIsRefused) {
  const fs::path input = make_file("A.png");
  make_file("sub/other.png");
  fs::create_symlink(input, dir_ / "link.png");
  fs::create_hard_link(input, dir_ / "sub" / "hard.png");
  const fs::path unicode_input = make_file("\xC3\x89t\xC3\xA9.png");  // "Été.png"

  struct Case {
    fs::path input;
    fs::path output;
  };
  const Case refused[] = {
      {input, input},
      {input, dir_ / "a.PNG"},                       // by lower-cased name, although missing
      {input, dir_ / "sub" / "." / ".." / "A.png"},  // traversal comes first
      {input, dir_ / "link.png"},                    // a link resolves to the input
      {input, dir_ / "sub" / "hard.png"},            // same inode under another name
      {dir_ / "sub" / "hard.png", input},
      {unicode_input, dir_ / "\xC3\xA9T\xC3\x89.PNG"},  // "éTÉ.PNG": beyond A to Z
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.output.string());
    const std::string expected =
        c.output.string().find("..") != std::string::npos ? kTraversal : kRefusal;
    EXPECT_EQ(error_of(check_output_path(c.input, c.output, false)), expected);
  }

  const Case allowed[] = {
      {input, dir_ / "sub" / "other.png"},
      {input, dir_ / "A.png.png"},
      {input, dir_ / "A.png" / "x.png"},  // beneath a file: the writer fails later
  };
  for (const auto& c : allowed) {
    SCOPED_TRACE(c.output.string());
    EXPECT_TRUE(check_output_path(c.input, c.output, false).ok());
  }
}

TEST_F(OutputFiles, RelativeOutputsResolveAgainstTheCurrentFolder) {
  const fs::path input = make_file("A.png");
  fs::current_path(dir_);
  EXPECT_EQ(error_of(check_output_path(input, "a.png", false)), kRefusal);
  EXPECT_EQ(error_of(check_output_path("A.png", "./new/../A.png", false)), kTraversal);
  EXPECT_EQ(error_of(check_output_path("A.png", "new/./x/", false)), "(ok)");
  EXPECT_EQ(error_of(check_output_path("A.png", "new/deeper/A.PNG", false)), "(ok)");
  EXPECT_EQ(error_of(check_output_path("./A.png", "./a.PNG", false)), kRefusal);

  // A bare file name is written in the current folder.
  ASSERT_TRUE(write_output_atomic("b.png", as_bytes("b"), kNoInput).ok());
  EXPECT_EQ(read(dir_ / "b.png"), "b");
}

TEST_F(OutputFiles, TemporaryNamesHaveOneShortPatternWithPidAndCounter) {
  char pid[16];
  std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(::getpid()));
  const std::uint64_t first = temp_file_counter.load();
  auto expected = [&](std::uint64_t counter) {
    char name[64];
    std::snprintf(name, sizeof name, ".morvane-%s-%016llx.tmp", pid,
                  static_cast<unsigned long long>(counter));
    return std::string(name);
  };
  EXPECT_EQ(temp_output_path("a.png"), fs::path(expected(first)));
  EXPECT_EQ(temp_output_path("/x/y/a.png"), fs::path("/x/y") / expected(first + 1));
  // The name does not grow with the output's: a 255-byte name leaves room for gltfpack's ".glb".
  EXPECT_EQ(temp_output_path("d/" + std::string(255, 'n')), fs::path("d") / expected(first + 2));
  EXPECT_EQ(expected(first).size(), 38u);
  EXPECT_EQ(temp_file_counter.load(), first + 3);
}

// Every writer test runs twice: with unnamed files, and as on a file system without them.
class OutputWriter : public OutputFiles, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    OutputFiles::SetUp();
    output_write_hooks.unnamed_files_unsupported = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(Files, OutputWriter, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(OutputWriter, ADeepNewOutputPassesAndTheWriterMakesItsFolders) {
  const fs::path input = make_file("in.png");
  const fs::path output = dir_ / "new" / "deeper" / "a.png";
  auto guard = check_output_path(input, output, false);
  ASSERT_TRUE(guard.ok());
  ASSERT_TRUE(write_output_atomic(output, as_bytes("pixels"), *guard).ok());
  EXPECT_EQ(read(output), "pixels");
  EXPECT_EQ(entries(output.parent_path()), std::vector<std::string>{"a.png"});
}

TEST_P(OutputWriter, ReplacesAndLeavesNoTemporaryFile) {
  const fs::path target = make_file("a.png", "old contents, longer than the new");
  ASSERT_TRUE(write_output_atomic(target, as_bytes("new"), kNoInput).ok());
  EXPECT_EQ(read(target), "new");
  ASSERT_TRUE(write_output_atomic(target, {}, kNoInput).ok());
  EXPECT_EQ(read(target), "");
  // A name that is not valid UTF-8 is kept exactly.
  const fs::path odd = dir_ / "b\xFF.png";
  ASSERT_TRUE(write_output_atomic(odd, as_bytes("odd"), kNoInput).ok());
  EXPECT_EQ(read(odd), "odd");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a.png", "b\xFF.png"}));
}

// The temporary name adds nothing to the output's, so every name the file system takes works.
TEST_P(OutputWriter, NamesUpToTheFileSystemLimitAreWritten) {
  for (std::size_t length : {246u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path target = dir_ / std::string(length, 'n');
    const Status written = write_output_atomic(target, as_bytes("long"), kNoInput);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(read(target), "long");
    fs::remove(target);
  }
  EXPECT_EQ(error_of(write_output_atomic(dir_ / std::string(256, 'n'), as_bytes("x"), kNoInput)),
            "File name too long (os error 36)");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_P(OutputWriter, FailuresLeaveNoTemporaryFile) {
  // A folder at the target: the rename fails and the temporary file goes.
  fs::create_directories(dir_ / "taken" / "inner");
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "taken", as_bytes("x"), kNoInput)),
            "Is a directory (os error 21)");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"taken"});
  EXPECT_EQ(entries(dir_ / "taken"), std::vector<std::string>{"inner"});

  // A file where a folder should be.
  make_file("file", "f");
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "file" / "a.png", as_bytes("x"), kNoInput)),
            "Not a directory (os error 20)");

  // No file name: the folders are made first, then the path is refused.
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "made" / "", as_bytes("x"), kNoInput)),
            "Invalid output path");
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_TRUE(fs::is_empty(dir_ / "made"));
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "made" / "..", as_bytes("x"), kNoInput)),
            "Invalid output path");

  // Pending files that are never committed leave nothing.
  {
    auto a = write_output_temp(dir_ / "made" / "a.png", as_bytes("a"), kNoInput);
    auto b = write_output_temp(dir_ / "made" / "b.png", as_bytes("b"), kNoInput);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(a->commit().ok());
  }
  EXPECT_EQ(entries(dir_ / "made"), std::vector<std::string>{"a.png"});
}

TEST_P(OutputWriter, AFailedWriteKeepsTheOldTarget) {
  const fs::path target = make_file("a.png", "old");
  // A file-size limit makes the write stop part-way: the writer resumes after the short write,
  // meets the error, and drops its temporary file.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(1000, 'n');
  const Status status = write_output_atomic(target, as_bytes(big), kNoInput);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error_of(status), "File too large (os error 27)");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"a.png"});
}

// Until the rename the written file has no name at all; without unnamed files it has the short
// temporary name.
TEST_P(OutputWriter, TheFileHasANameOnlyForItsRename) {
  make_file("a.png", "old");
  std::vector<std::string> seen;
  output_write_hooks.before_commit = [&] { seen = entries(dir_); };
  ASSERT_TRUE(write_output_atomic(dir_ / "a.png", as_bytes("new"), kNoInput).ok());
  EXPECT_EQ(read(dir_ / "a.png"), "new");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"a.png"});
  if (!GetParam()) {
    EXPECT_EQ(seen, std::vector<std::string>{"a.png"});
  } else {
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(std::regex_match(seen[0], std::regex(R"(\.morvane-[0-9a-f]{8}-[0-9a-f]{16}\.tmp)")))
        << seen[0];
  }
}

// A socket file at `path`: bound, then closed (the file stays).
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// What is at the output decides: a regular file is replaced, a link is replaced itself (its
// target untouched), anything else is refused and stays as it was. Both the writer and a file
// moved onto the output (gltfpack's, the compressed result's) obey it.
TEST_P(OutputWriter, OnlyRegularFilesAndLinksAreReplaced) {
  make_file("elsewhere.png", "elsewhere");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* error;  // nullptr: replaced
  };
  const fs::path elsewhere = dir_ / "elsewhere.png";
  const fs::path fifo_target = dir_ / "fifo-target";
  ASSERT_EQ(::mkfifo(fifo_target.c_str(), 0600), 0);
  const Case cases[] = {
      {"file", [](const fs::path& p) { std::ofstream(p) << "previous"; }, nullptr},
      {"link", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, nullptr},
      {"link-to-fifo", [&](const fs::path& p) { fs::create_symlink(fifo_target, p); }, nullptr},
      {"dangling", [&](const fs::path& p) { fs::create_symlink(dir_ / "nowhere", p); }, nullptr},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNotRegular},
      {"socket", [](const fs::path& p) { make_socket(p); }, kNotRegular},
  };
  for (bool moved : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (moved ? " moved" : " written"));
      const fs::path output = dir_ / "out" / c.name;
      fs::create_directories(output.parent_path());
      c.make(output);
      const auto before = fs::symlink_status(output).type();
      Status status;
      if (moved) {
        const fs::path from = make_file("from.png", "result");
        status = move_onto_output(from, output, kNoInput);
        fs::remove(from);
      } else {
        status = write_output_atomic(output, as_bytes("result"), kNoInput);
      }
      if (c.error == nullptr) {
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        EXPECT_EQ(read(output), "result");
      } else {
        EXPECT_EQ(error_of(status), c.error);
        EXPECT_EQ(fs::symlink_status(output).type(), before);
      }
      fs::remove_all(dir_ / "out");
    }
  }
  EXPECT_EQ(read(elsewhere), "elsewhere");
  EXPECT_TRUE(fs::is_fifo(fifo_target));
}

// The output's folder is swapped for a link to the input's folder after the guard passed. The
// folder the writer resolved is the one it writes into, and a folder that leads to the input is
// refused: the input is never replaced.
TEST_P(OutputWriter, ASwappedFolderNeverReplacesTheInput) {
  struct Case {
    const char* what;
    std::function<void()> OutputWriteHooks::*hook;  // nullptr: swapped before the call
    bool move;                                      // move_onto_output, else write_output_atomic
    const char* error;                              // nullptr: written into the original folder
  };
  const Case cases[] = {
      {"before the writer resolves the folder", &OutputWriteHooks::before_folder_open, false,
       kRefusal},
      {"while the writer writes", &OutputWriteHooks::before_commit, false, nullptr},
      {"before a file is moved onto the output", nullptr, true, kRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path base = dir_ / c.what;
    const fs::path input = make_file(base / "in" / "A.png", "input");
    make_file(base / "in" / "other.png", "other");
    fs::create_directories(base / "out");
    const fs::path output = base / "out" / "A.png";
    auto guard = check_output_path(input, output, false);
    ASSERT_TRUE(guard.ok());

    auto swap = [&] {
      fs::rename(base / "out", base / "out.old");
      fs::create_directory_symlink(base / "in", base / "out");
    };
    if (c.hook != nullptr) {
      output_write_hooks.*c.hook = swap;
    } else {
      swap();
    }
    const Status status =
        c.move ? move_onto_output(make_file(base / "from.png", "result"), output, *guard)
               : write_output_atomic(output, as_bytes("result"), *guard);
    output_write_hooks.before_folder_open = nullptr;
    output_write_hooks.before_commit = nullptr;

    if (c.error != nullptr) {
      EXPECT_EQ(error_of(status), c.error);
    } else {
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(read(base / "out.old" / "A.png"), "result");
    }
    EXPECT_EQ(read(input), "input");
    EXPECT_EQ(entries(base / "in"), (std::vector<std::string>{"A.png", "other.png"}));
  }
}

// The issue's road: a convert request whose output folder turns into a link to the input's folder
// once the request is under way.
TEST_F(OutputFiles, ARequestWhoseFolderIsSwappedLeavesTheInputAlone) {
  auto png = encode_image(testing::noise_image(8, 8, 3), "png", Json::object());
  ASSERT_TRUE(png.ok());
  const fs::path input = dir_ / "in" / "A.png";
  fs::create_directories(input.parent_path());
  fs::create_directories(dir_ / "out");
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const std::string before = read(input);
  output_write_hooks.before_folder_open = [&] {
    fs::rename(dir_ / "out", dir_ / "out.old");
    fs::create_directory_symlink(dir_ / "in", dir_ / "out");
  };
  NativeReply reply = run_native_request(Json{{"tool", "convert"},
                                              {"input", input.string()},
                                              {"output", (dir_ / "out" / "A.png").string()},
                                              {"options", {{"format", "png"}}}},
                                         std::nullopt);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], kRefusal);
  EXPECT_EQ(read(input), before);
  EXPECT_EQ(entries(dir_ / "in"), std::vector<std::string>{"A.png"});
}

// A run killed while it writes leaves the previous output and nothing else: the file written has
// no name until the rename.
TEST_F(OutputFiles, AKilledWriteLeavesNoTemporaryFile) {
  const fs::path target = make_file("out.bin", "previous");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    output_write_hooks.before_commit = [] { ::raise(SIGKILL); };
    const std::string big(8 << 20, 'b');
    (void)write_output_atomic(target, as_bytes(big), kNoInput);
    ::_exit(3);  // the hook was not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"out.bin"});
  EXPECT_EQ(read(target), "previous");
}

}  // namespace
}  // namespace morvane
