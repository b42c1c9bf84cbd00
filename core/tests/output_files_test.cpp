#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/output_files.hpp"
#include "support/temp_dir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTraversal = "Output paths must not contain parent-directory traversal";
constexpr const char* kRefusal =
    "Refusing to overwrite input. Set overwrite_input:true explicitly.";

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = fs::current_path(); }
  void TearDown() override { fs::current_path(cwd_); }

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

  static std::string error_of(const Status& s) { return s.ok() ? "(ok)" : s.error(); }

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

TEST_F(OutputFiles, ADeepNewOutputPassesAndTheWriterMakesItsFolders) {
  const fs::path input = make_file("in.png");
  const fs::path output = dir_ / "new" / "deeper" / "a.png";
  EXPECT_TRUE(check_output_path(input, output, false).ok());
  ASSERT_TRUE(write_output_atomic(output, as_bytes("pixels")).ok());
  EXPECT_EQ(read(output), "pixels");
  EXPECT_EQ(entries(output.parent_path()), std::vector<std::string>{"a.png"});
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
  ASSERT_TRUE(write_output_atomic("b.png", as_bytes("b")).ok());
  EXPECT_EQ(read(dir_ / "b.png"), "b");
}

TEST_F(OutputFiles, TemporaryNameCarriesPidAndCounter) {
  const std::string pid = std::to_string(::getpid());
  const std::uint64_t first = temp_file_counter.load();
  EXPECT_EQ(temp_output_path("a.png"),
            fs::path(".a.png." + pid + "." + std::to_string(first) + ".tmp"));
  EXPECT_EQ(temp_output_path("/x/y/a.png"),
            fs::path("/x/y/.a.png." + pid + "." + std::to_string(first + 1) + ".tmp"));
  // Invalid UTF-8 becomes U+FFFD in the temporary name only.
  EXPECT_EQ(temp_output_path("d/b\xFF\xC3.png"),
            fs::path("d/.b\xEF\xBF\xBD\xEF\xBF\xBD.png." + pid + "." + std::to_string(first + 2) +
                     ".tmp"));
  EXPECT_EQ(temp_file_counter.load(), first + 3);

  const fs::path odd = dir_ / "b\xFF.png";
  ASSERT_TRUE(write_output_atomic(odd, as_bytes("odd")).ok());
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"b\xFF.png"});
  EXPECT_EQ(read(odd), "odd");
}

TEST_F(OutputFiles, WriterReplacesAndLeavesNoTemporaryFile) {
  const fs::path target = make_file("a.png", "old contents, longer than the new");
  ASSERT_TRUE(write_output_atomic(target, as_bytes("new")).ok());
  EXPECT_EQ(read(target), "new");
  ASSERT_TRUE(write_output_atomic(target, {}).ok());
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"a.png"});
}

TEST_F(OutputFiles, WriterFailuresLeaveNoTemporaryFile) {
  // A folder at the target: the rename fails and the temporary file goes.
  fs::create_directories(dir_ / "taken" / "inner");
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "taken", as_bytes("x"))),
            "Is a directory (os error 21)");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"taken"});
  EXPECT_EQ(entries(dir_ / "taken"), std::vector<std::string>{"inner"});

  // A file where a folder should be.
  make_file("file", "f");
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "file" / "a.png", as_bytes("x"))),
            "Not a directory (os error 20)");

  // No file name: the folders are made first, then the path is refused.
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "made" / "", as_bytes("x"))),
            "Invalid output path");
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_TRUE(fs::is_empty(dir_ / "made"));
  EXPECT_EQ(error_of(write_output_atomic(dir_ / "made" / "..", as_bytes("x"))),
            "Invalid output path");
}

TEST_F(OutputFiles, AFailedWriteKeepsTheOldTarget) {
  const fs::path target = make_file("a.png", "old");
  // A file-size limit makes the write stop part-way: the writer resumes after the short write,
  // meets the error, and removes its temporary file.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(1000, 'n');
  const Status status = write_output_atomic(target, as_bytes(big));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error_of(status), "File too large (os error 27)");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace morvane
