// A disk that fills up while a result or a set of material maps is written: the request fails
// with the operating system's text, no partial or temporary file remains, and the files that
// were at those paths before are untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/encode_image.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::SmallDisk;

class FullDisk : public ::testing::Test {
 protected:
  fs::path noise_png(const std::string& name, std::uint32_t side) {
    auto bytes = encode_image(testing::noise_image(side, side, 7), "png", Json::object());
    EXPECT_TRUE(bytes.ok());
    return tmp_.write(name, bytes.ok() ? *bytes : Bytes{});
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  const testing::TempDir tmp_{"full-disk"};
  const fs::path disk_ = tmp_ / "disk";
};

TEST_F(FullDisk, AResultThatDoesNotFitKeepsThePreviousFile) {
  const fs::path input = noise_png("noise.png", 192);  // about 150 KB as PNG
  SmallDisk disk(disk_, 64 * 1024, 64 * 1024);
  const fs::path output = tmp_.write("disk/out.png", "previous");
  NativeReply reply = run_native_request(
      Json{{"tool", "convert"}, {"input", input.string()}, {"output", output.string()}},
      std::nullopt);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], disk.full_text());
  EXPECT_EQ(read(output), "previous");
  EXPECT_EQ(names(disk_), std::vector<std::string>{"out.png"});
}

TEST_F(FullDisk, MaterialMapsAreReplacedAllTogetherOrNotAtAll) {
  // The albedo map (about 37 KB) fits on the disk, the normal map after it does not; with a
  // file-size limit instead, the albedo map is already too large.
  const fs::path input = noise_png("noise.png", 96);
  SmallDisk disk(disk_, 96 * 1024, 32 * 1024);
  const fs::path set = disk_ / "set";
  fs::create_directory(set);
  std::vector<std::string> previous;
  for (const char* key : {"albedo", "normal", "height", "roughness", "ao", "metallic", "orm"}) {
    previous.push_back(std::string("noise_") + key + ".png");
    tmp_.write(set / previous.back(), std::string("previous ") + key);
  }
  std::sort(previous.begin(), previous.end());
  NativeReply reply = run_native_request(
      Json{{"tool", "material-maps"}, {"input", input.string()}, {"output_dir", set.string()}},
      std::nullopt);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], disk.full_text());
  EXPECT_EQ(names(set), previous);
  for (const auto& name : previous) {
    EXPECT_EQ(read(set / name), "previous " + name.substr(6, name.size() - 10)) << name;
  }
}

}  // namespace
}  // namespace morvane
