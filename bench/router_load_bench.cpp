// Eight run_morvane requests at once through the router, each on its own 2048 x 2048 image, as
// the page sends them when several files are processed together: requests per second, and the
// process's peak memory while they run (the peak is reset before each benchmark).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "backend/router.hpp"
#include "codecs/encode_image.hpp"
#include "procedural_image.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRequests = 8;
constexpr std::uint32_t kSide = 2048;

// A folder of its own that also serves as LOCALAPPDATA, so results land inside it.
struct Workspace {
  fs::path folder;
  std::vector<fs::path> images;

  Workspace() {
    folder = fs::temp_directory_path() / ("morvane-router-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("LOCALAPPDATA", (folder / "local").c_str(), 1);
    for (int i = 0; i < kRequests; ++i) {
      auto image = morvane::bench::procedural_image(
          kSide, kSide, 7u + i,
          [](std::uint32_t x, std::uint32_t y, std::uint32_t g, std::uint8_t* p) {
            p[0] = static_cast<std::uint8_t>(x >> 3);
            p[1] = static_cast<std::uint8_t>(y >> 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) + (g >> 29));
            p[3] = 255;
          });
      auto png = morvane::encode_image(image, "png", morvane::Json::object());
      images.push_back(folder / ("source-" + std::to_string(i) + ".png"));
      std::ofstream(images.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()),
                 static_cast<std::streamsize>(png->size()));
    }
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// Resident-memory figures of this process in KiB: the peak since the last reset, or now.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string name;
  long value = 0;
  while (in >> name) {
    if (name == key) {
      in >> value;
      return value;
    }
    std::getline(in, name);
  }
  return 0;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void EightConcurrentRuns(benchmark::State& state, const char* tool) {
  Workspace& w = workspace();
  reset_peak();
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0, failed = 0;
    for (const fs::path& image : w.images) {
      morvane::route_command(morvane::Invocation{
          "run_morvane",
          {{"request", {{"tool", tool}, {"input", image.string()}}}},
          [&](bool ok, std::string answer) {
            const bool good = ok && answer.find("\"ok\":true") != std::string::npos;
            if (good) fs::remove(morvane::Json::parse(answer)["output"].get<std::string>());
            std::lock_guard lock(mutex);
            failed += good ? 0 : 1;
            ++answered;
            done.notify_all();
          }});
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answered == kRequests; });
    if (failed) state.SkipWithError("a request failed");
  }
  state.counters["requests/s"] = benchmark::Counter(
      static_cast<double>(kRequests * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = static_cast<double>(status_kib("VmHWM:")) / 1024.0;
  state.counters["rss_after_MiB"] = static_cast<double>(status_kib("VmRSS:")) / 1024.0;
}

BENCHMARK_CAPTURE(EightConcurrentRuns, convert, "convert")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EightConcurrentRuns, quantize, "quantize")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
