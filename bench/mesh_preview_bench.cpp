// The mesh road's own time on the 200,000-triangle OBJ grid, against gltfpack alone on the same
// file with the same arguments (-i, -o, -kn, -km), the two run alternately in one process so that
// the machine's load falls on both alike. Three roads are timed: gltfpack alone (started and
// waited for), the runner (the "mesh-optimize" request: the reference check, the confined run,
// the result's checks and its move into place) and the whole mesh preview as the window asks for
// it (request preparation, the runner, the read into base64 and the removal). The counters are
// medians in milliseconds and the overheads over gltfpack (the median of the differences within a
// round), whose goal is at most 10 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/previews.hpp"
#include "backend/sidecar.hpp"
#include "grid_mesh.hpp"
#include "tools/mesh_optimize.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("morvane-bench-mesh-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "grid.obj", std::ios::binary) << morvane::bench::grid_obj();
    return dir;
  }();
  return folder;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// gltfpack alone, its outputs to /dev/null, as a shell would run it.
bool run_gltfpack_alone(const fs::path& gltfpack, const fs::path& input, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{gltfpack.string(), "-i",  input.string(), "-o",
                                output.string(),   "-kn", "-km"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_MeshOverGltfpack(benchmark::State& state) {
  if (auto located = morvane::locate_sidecar(); !located || !morvane::sidecar_path()) {
    state.SkipWithError("no verified gltfpack in the resource folder");
    return;
  }
  const fs::path gltfpack = *morvane::sidecar_path();
  const fs::path input = work_folder() / "grid.obj";
  const fs::path theirs = work_folder() / "theirs.glb";
  const fs::path ours = work_folder() / "ours.glb";
  const morvane::Json request{{"tool", "mesh-optimize"},
                              {"input", input.string()},
                              {"output", ours.string()},
                              {"overwrite_input", false}};
  const morvane::RequestOptions options = morvane::Json{{"simplify_ratio", 1.0}};

  std::vector<double> alone, runner, preview;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!run_gltfpack_alone(gltfpack, input, theirs)) {
      state.SkipWithError("gltfpack failed");
      return;
    }
    alone.push_back(ms_since(t0));

    fs::remove(ours);
    t0 = Clock::now();
    auto reply = morvane::run_mesh_optimize(request, input, options, gltfpack);
    runner.push_back(ms_since(t0));
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }

    t0 = Clock::now();
    auto text = morvane::mesh_preview_task(input.string());
    preview.push_back(ms_since(t0));
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(text->data());
  }
  // Each overhead is the median of the differences within one round, so that a change of load
  // between rounds cancels out.
  auto over = [&alone](const std::vector<double>& ours) {
    std::vector<double> differences;
    for (std::size_t i = 0; i < ours.size(); ++i) differences.push_back(ours[i] - alone[i]);
    return median(differences);
  };
  state.counters["gltfpack_ms"] = median(alone);
  state.counters["runner_ms"] = median(runner);
  state.counters["preview_ms"] = median(preview);
  state.counters["runner_over_ms"] = over(runner);
  state.counters["preview_over_ms"] = over(preview);
  state.counters["goal_over_ms"] = 10;
}
BENCHMARK(BM_MeshOverGltfpack)->Iterations(41)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_folder(), ec);
  return 0;
}
