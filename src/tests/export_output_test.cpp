// Saving a result where the user chose: replaced when present, never onto the input.

#include <gtest/gtest.h>

#include "backend/export_output.hpp"
#include "backend_fixtures.hpp"
#include "core/tests/support/small_disk.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
using testing::read_text;
namespace fs = std::filesystem;

class Export : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    source_ = write("results/result-1-0.png", "result bytes");
    input_ = write("art/brick.png", "input bytes");
  }
  fs::path source_, input_;
};

TEST_F(Export, CopiesAndReplaces) {
  const fs::path fresh = dir_ / "saved" / "new.png";
  fs::create_directories(fresh.parent_path());
  ASSERT_TRUE(export_output(source_, fresh, input_).ok());
  EXPECT_EQ(read_text(fresh), "result bytes");

  const fs::path existing = write("saved/old.png", "an older and longer file");
  ASSERT_TRUE(export_output(source_, existing, input_).ok());
  EXPECT_EQ(read_text(existing), "result bytes");

  // A ".." in what was typed is resolved, not refused.
  fs::create_directories(dir_ / "saved" / "sub");
  const Status dotted = export_output(source_, dir_ / "saved" / "sub" / ".." / "up.png", input_);
  ASSERT_TRUE(dotted.ok()) << dotted.error();
  EXPECT_EQ(read_text(dir_ / "saved" / "up.png"), "result bytes");

  // The source itself, by name or through a hard link: nothing to copy, and nothing lost.
  ASSERT_TRUE(export_output(source_, source_, input_).ok());
  const fs::path link = dir_ / "saved" / "link.png";
  fs::create_hard_link(source_, link);
  ASSERT_TRUE(export_output(source_, link, input_).ok());
  EXPECT_EQ(read_text(source_), "result bytes");
  EXPECT_EQ(read_text(input_), "input bytes");
}

TEST_F(Export, AFullDiskKeepsThePreviousFileAndLeavesNoPartialCopy) {
  const fs::path big = write("results/result-2-0.png", std::string(200 * 1024, 'r'));
  testing::SmallDisk disk(dir_ / "disk", 64 * 1024, 64 * 1024);
  const fs::path saved = write("disk/saved.png", "previous");
  fs::permissions(saved, fs::perms(0640));

  const Status exported = export_output(big, saved, input_);
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), disk.full_text());
  EXPECT_EQ(read_text(saved), "previous");
  EXPECT_EQ(testing::files_in(dir_ / "disk"), std::vector<fs::path>{saved});

  // A copy that fits replaces the file and keeps its permissions.
  ASSERT_TRUE(export_output(source_, saved, input_).ok());
  EXPECT_EQ(read_text(saved), "result bytes");
  EXPECT_EQ(fs::status(saved).permissions(), fs::perms(0640));
  EXPECT_EQ(testing::files_in(dir_ / "disk"), std::vector<fs::path>{saved});
}

TEST_F(Export, Refusals) {
  fs::create_directory(dir_ / "folder");
  fs::create_directory(dir_ / "art" / "x");
  const fs::path gone = write("results/gone.png", "x");
  fs::remove(gone);
  const std::string refusal = "Refusing to overwrite input. Set overwrite_input:true explicitly.";
  struct Case {
    fs::path source;
    fs::path destination;
    fs::path input;
    std::string error;
  };
  const Case cases[] = {
      {source_, input_, input_, refusal},
      // The guard compares lower-cased canonical names.
      {source_, dir_ / "art" / "BRICK.PNG", input_, refusal},
      {source_, dir_ / "art" / "x" / ".." / "brick.png", input_, refusal},
      {source_, "out.png", input_, "Choose an absolute destination path"},
      {source_, "saved/out.png", input_, "Choose an absolute destination path"},
      {source_, dir_ / "missing" / "out.png", input_, "No such file or directory (os error 2)"},
      {dir_ / "folder", dir_ / "out.png", input_, "Export source must be a regular file"},
      {gone, dir_ / "out.png", input_, "No such file or directory (os error 2)"},
      {source_, dir_ / "out.png", "", "No such file or directory (os error 2)"},
      {source_, dir_ / "folder", input_, "Is a directory (os error 21)"},
      // A NUL would cut the path short at the system call: the input itself, here.
      {source_, input_.string() + std::string(1, '\0') + "x.png", dir_ / "other.png",
       "Paths must not contain NUL characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.string());
    Status exported = export_output(c.source, c.destination, c.input);
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.error(), c.error);
  }
  EXPECT_EQ(read_text(input_), "input bytes");
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

}  // namespace
}  // namespace morvane
