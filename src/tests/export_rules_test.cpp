// Export onto destinations that are not plain files: the main thread must never wait on them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/export_output.hpp"
#include "backend_fixtures.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
namespace fs = std::filesystem;

class ExportRules : public BackendTest {};

// A named pipe nobody reads would block the copy (and the window with it) forever; the export
// fails with the system's text instead and leaves the pipe alone.
TEST_F(ExportRules, AFifoWithoutReaderFailsInsteadOfWaiting) {
  const fs::path source = write("results/result-1-0.png", "result bytes");
  const fs::path input = write("art/brick.png", "input bytes");
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const Status exported = export_output(source, fifo, input);
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), "No such device or address (os error 6)");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
}  // namespace morvane
