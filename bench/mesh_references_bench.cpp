// The guard that keeps a mesh input to its own files, on the 200,000-triangle OBJ grid the mesh
// preview is measured with (one material library, one texture): the scan of the text alone, and
// the whole check with the file read and the names resolved. It runs before every gltfpack run,
// whose own time on this mesh is about 120 ms.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/mesh_reference_scan.hpp"
#include "tools/mesh_references.hpp"

namespace {

namespace fs = std::filesystem;

// A 317 x 317 vertex grid, 200,000 triangles, naming one library with one texture.
std::string grid_obj() {
  constexpr int n = 317;
  std::string text = "mtllib grid.mtl\nusemtl m\n";
  char line[96];
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      std::snprintf(line, sizeof line, "v %d %d %.4f\n", x, y,
                    std::sin(x * 0.1) * std::cos(y * 0.1));
      text += line;
    }
  }
  for (int y = 0; y < n - 1; ++y) {
    for (int x = 0; x < n - 1; ++x) {
      const int a = y * n + x + 1;
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n, a + 1,
                    a + n + 1, a + n);
      text += line;
    }
  }
  return text;
}

const fs::path& grid_folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("morvane-bench-refs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "grid.obj", std::ios::binary) << grid_obj();
    std::ofstream(dir / "grid.mtl") << "newmtl m\nmap_Kd grid.png\n";
    std::ofstream(dir / "grid.png") << "png";
    return dir;
  }();
  return folder;
}

void BM_ScanObjLibraries(benchmark::State& state) {
  const std::string text = grid_obj();
  for (auto _ : state) {
    int names = 0;
    morvane::scan_obj_libraries(text, [&names](std::string_view) { return ++names > 0; });
    benchmark::DoNotOptimize(names);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanObjLibraries)->Unit(benchmark::kMillisecond);

void BM_CheckObjReferences(benchmark::State& state) {
  const fs::path input = grid_folder() / "grid.obj";
  for (auto _ : state) {
    auto verdict = morvane::check_mesh_references(input);
    if (!verdict) state.SkipWithError(verdict.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(input)));
}
BENCHMARK(BM_CheckObjReferences)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(grid_folder(), ec);
  return 0;
}
