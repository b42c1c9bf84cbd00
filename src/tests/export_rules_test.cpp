// Export onto destinations that are not plain files, and into folders that change or refuse new
// files: the main thread never waits on a pipe, no device is written, and the input is never
// replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/export_output.hpp"
#include "backend_fixtures.hpp"
#include "base/file_descriptor.hpp"
#include "base/pending_output.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
using testing::read_text;
namespace fs = std::filesystem;

constexpr const char* kNotRegular = "Export destination must be a regular file";

class ExportRules : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    source_ = write("results/result-1-0.png", "result bytes");
    input_ = write("art/brick.png", "input bytes");
  }
  void TearDown() override {
    output_write_hooks = {};
    BackendTest::TearDown();
  }
  fs::path source_, input_;
};

// A named pipe could hold the copy (and the window with it) for as long as its reader pleases, and
// a device would be written into: both are refused and left alone.
TEST_F(ExportRules, OnlyARegularFileIsReplaced) {
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir_ / "pipe-link.png");

  EXPECT_EQ(export_output(source_, fifo, input_).error(), kNotRegular);
  EXPECT_EQ(export_output(source_, dir_ / "pipe-link.png", input_).error(), kNotRegular);
  {
    // A reader that holds the pipe open but never reads.
    FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(export_output(source_, fifo, input_).error(), kNotRegular);
    char byte;
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0);  // nothing was written into it
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(export_output(source_, "/dev/null", input_).error(), kNotRegular);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The destination's folder turns into a link to the input's folder after the guard passed: the
// folder the copy lands in is checked again, and the input stays.
TEST_F(ExportRules, ASwappedFolderNeverReplacesTheInput) {
  const fs::path destination = write("saved/brick.png", "previous");
  output_write_hooks.before_folder_open = [&] {
    fs::rename(dir_ / "saved", dir_ / "saved.old");
    fs::create_directory_symlink(dir_ / "art", dir_ / "saved");
  };
  EXPECT_EQ(export_output(source_, destination, input_).error(),
            "Refusing to overwrite input. Set overwrite_input:true explicitly.");
  EXPECT_EQ(read_text(input_), "input bytes");
  EXPECT_EQ(read_text(dir_ / "saved.old" / "brick.png"), "previous");
}

// In a folder where no new file may be made, an existing file is written straight (the only way to
// save there). The export runs in a child process without root's rights, which would make the
// folder writable.
TEST_F(ExportRules, AFolderClosedToNewFilesGetsTheFileWrittenStraight) {
  const fs::path closed = dir_ / "closed";
  const fs::path destination = write("closed/saved.png", "an older and longer file");
  ::chmod(destination.c_str(), 0666);
  ::chmod(dir_.c_str(), 0755);
  ::chmod(closed.c_str(), 0555);
  ::chmod(source_.parent_path().c_str(), 0755);
  ::chmod(source_.c_str(), 0644);
  ::chmod(input_.parent_path().c_str(), 0755);
  ::chmod(input_.c_str(), 0644);

  auto export_as_other_user = [&](const fs::path& target) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 &&
          (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) {
        ::_exit(2);
      }
      const Status exported = export_output(source_, target, input_);
      ::_exit(exported.ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  EXPECT_EQ(export_as_other_user(destination), 0);
  EXPECT_EQ(read_text(destination), "result bytes");
  EXPECT_EQ(testing::files_in(closed), std::vector<fs::path>{destination});
  ::chmod(closed.c_str(), 0755);
}

}  // namespace
}  // namespace morvane
