#pragma once
// A temporary folder of a test's own: a unique name under the system's temporary folder, made
// empty on construction and removed with everything in it on destruction.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace morvane::testing {

using ByteVec = std::vector<std::uint8_t>;

class TempDir {
 public:
  // `tag` names the folder ("morvane-<tag>-<pid>-<n>") so a stray one shows whose it was.
  explicit TempDir(std::string_view tag = "test") {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("morvane-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  std::filesystem::path write(const std::filesystem::path& name, const ByteVec& bytes) const {
    auto p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const {
    return write(name, ByteVec(text.begin(), text.end()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace morvane::testing
