// Finding and verifying the shipped gltfpack, and the set-once cell that remembers it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "backend/previews.hpp"
#include "backend/request_preparation.hpp"
#include "backend/sidecar.hpp"
#include "backend_fixtures.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
using testing::shipped_resources;
namespace fs = std::filesystem;

TEST(AppendHexDigits, TwoLowercaseDigitsPerByteWithLeadingZeros) {
  std::string text = "x";
  const std::uint8_t bytes[] = {0, 10, 0xAB, 0xFF};
  append_hex_digits(text, bytes);
  EXPECT_EQ(text, "x000aabff");
}

TEST(VerifySidecar, ComparesTheLowercaseSha256Text) {
  fs::path dir = testing::unique_temp_folder("digest");
  std::ofstream(dir / "abc") << "abc";
  // FIPS 180-4's own example.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_TRUE(verify_sidecar(dir / "abc", abc));
  std::string upper = abc;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(verify_sidecar(dir / "abc", upper));
  EXPECT_FALSE(verify_sidecar(dir / "abc", abc.substr(0, 63)));
  EXPECT_FALSE(verify_sidecar(dir / "abc", ""));
  EXPECT_FALSE(verify_sidecar(dir / "missing", abc));
  EXPECT_FALSE(verify_sidecar(dir, abc));
  fs::remove_all(dir);
}

TEST(FindVerifiedSidecar, OnlyTheShippedFileItselfPasses) {
  const fs::path shipped = shipped_resources() / kSidecarRelativePath;
  ASSERT_TRUE(fs::is_regular_file(shipped)) << "the build places gltfpack at " << shipped;
  ASSERT_EQ(sidecar_digest().size(), 64u);
  EXPECT_EQ(find_verified_sidecar(shipped_resources()), shipped);

  fs::path dir = testing::unique_temp_folder("sidecar");
  // Missing.
  EXPECT_EQ(find_verified_sidecar(dir), std::nullopt);
  // A folder in its place.
  fs::create_directories(dir / kSidecarRelativePath);
  EXPECT_EQ(find_verified_sidecar(dir), std::nullopt);
  fs::remove(dir / kSidecarRelativePath);
  // An exact copy elsewhere passes; one byte changed does not.
  fs::copy_file(shipped, dir / kSidecarRelativePath);
  EXPECT_EQ(find_verified_sidecar(dir), dir / kSidecarRelativePath);
  {
    std::fstream f(dir / kSidecarRelativePath, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(1000);
    char c = 0;
    f.get(c);
    f.seekp(1000);
    f.put(static_cast<char>(c ^ 1));
  }
  EXPECT_EQ(find_verified_sidecar(dir), std::nullopt);
  // A link to the real file is followed.
  fs::remove(dir / kSidecarRelativePath);
  fs::create_symlink(fs::absolute(shipped), dir / kSidecarRelativePath);
  EXPECT_EQ(find_verified_sidecar(dir), dir / kSidecarRelativePath);
  fs::remove_all(dir);
}

// The cell is process-wide and set once, so its whole life is one test.
TEST_F(BackendTest, CellStaysEmptyUntilAVerifiedFileAndThenKeepsTheFirst) {
  write("scene.obj", testing::kTriangleObj);
  const fs::path mesh = dir_ / "scene.obj";

  // No gltfpack: set-up still succeeds, and mesh work answers that it is missing.
  ASSERT_TRUE(locate_sidecar(dir_).ok());
  EXPECT_EQ(sidecar_path(), std::nullopt);
  auto reply = prepare_and_run_request(Json{{"tool", "mesh-optimize"}, {"input", mesh.string()}});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["error"], "Bundled mesh optimizer not found");
  auto preview = mesh_preview_task(mesh.string());
  ASSERT_FALSE(preview.ok());
  EXPECT_EQ(preview.error(), "Bundled mesh optimizer not found");

  // The shipped one is remembered, and a later one does not replace it.
  ASSERT_TRUE(locate_sidecar(shipped_resources()).ok());
  const fs::path first = shipped_resources() / kSidecarRelativePath;
  EXPECT_EQ(sidecar_path(), first);
  fs::create_directories(dir_ / "other" / "meshoptimizer");
  fs::copy_file(first, dir_ / "other" / kSidecarRelativePath);
  ASSERT_TRUE(locate_sidecar(dir_ / "other").ok());
  EXPECT_EQ(sidecar_path(), first);

  reply = prepare_and_run_request(Json{{"tool", "mesh-optimize"}, {"input", mesh.string()}});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["ok"], true) << reply->dump();
}

}  // namespace
}  // namespace morvane
