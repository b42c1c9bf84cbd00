#pragma once
// Fixtures of the back end's tests: a temporary folder that also serves as LOCALAPPDATA (so the
// results folder lies inside it), files written by the test, and small images and meshes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "codecs/encode_image.hpp"
#include "image/rgba8_image.hpp"
#include "platform/runtime/task_runtime.hpp"

namespace morvane::testing {

namespace fs = std::filesystem;

inline fs::path unique_temp_folder(std::string_view tag) {
  static std::atomic<int> counter{0};
  fs::path p =
      fs::temp_directory_path() / ("morvane-" + std::string(tag) + "-" +
                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::create_directories(p);
  return p;
}

// A thread factory that starts `allowed` threads, then fails as a machine out of threads does.
inline runtime::ThreadFactory threads_up_to(int allowed, std::atomic<int>& started) {
  return [allowed, &started](std::function<void()> work) {
    if (started.fetch_add(1) >= allowed) {
      started.fetch_sub(1);
      throw std::system_error(EAGAIN, std::generic_category(), "thread");
    }
    return std::thread(std::move(work));
  };
}

// The runtime's outstanding counts fall back to zero once every piece of work has run (a count
// drops just after its work returns, so it is waited for).
inline void expect_idle(const runtime::TaskRuntime& rt) {
  for (int i = 0; i < 6000 && (rt.load().tasks != 0 || rt.load().blocking != 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rt.load().tasks, 0u);
  EXPECT_EQ(rt.load().blocking, 0u);
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
  return out;
}

// A test whose results folder is <its own temporary folder>/local/Morvane/results.
class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = unique_temp_folder("backend");
    ::setenv("LOCALAPPDATA", (dir_ / "local").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path results() const { return dir_ / "local" / "Morvane" / "results"; }

  fs::path write(const fs::path& name, std::string_view bytes) const {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // An opaque w x h image with a gradient, encoded by the engine (png, jpeg, webp, ...).
  fs::path write_image(const fs::path& name, std::uint32_t w, std::uint32_t h,
                       std::string_view format = "png") const {
    Rgba8Image image = Rgba8Image::uninitialized(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = image.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 7);
        p[1] = static_cast<std::uint8_t>(y * 13);
        p[2] = static_cast<std::uint8_t>(x ^ y);
        p[3] = 255;
      }
    }
    auto bytes = encode_image(image, format, nlohmann::json::object());
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return write(name,
                 std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }

  // An uncompressed 32-bit TGA, written byte by byte.
  fs::path write_tga(const fs::path& name, std::uint8_t w, std::uint8_t h) const {
    std::string bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<char>(w);
    bytes[14] = static_cast<char>(h);
    bytes[16] = 32;
    bytes[17] = 0x28;  // top-left origin, 8 alpha bits
    for (int i = 0; i < w * h; ++i) bytes += std::string("\x20\x40\x80\xff", 4);
    return write(name, bytes);
  }

  fs::path dir_;
};

inline constexpr std::string_view kTriangleObj =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

// The gltfpack the build placed in its resource folder (tests run with MORVANE_BIN_DIR set).
inline fs::path shipped_resources() {
  const char* bin = std::getenv("MORVANE_BIN_DIR");
  return bin ? fs::path(bin) / "resources" : fs::path("resources");
}

}  // namespace morvane::testing
