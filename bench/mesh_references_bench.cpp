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

#include "grid_mesh.hpp"
#include "tools/mesh_reference_scan.hpp"
#include "tools/mesh_references.hpp"

namespace {

namespace fs = std::filesystem;

// The grid naming one library with one texture.
std::string grid_obj_with_library() {
  return morvane::bench::grid_obj("mtllib grid.mtl\nusemtl m\n");
}

const fs::path& grid_folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("morvane-bench-refs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "grid.obj", std::ios::binary) << grid_obj_with_library();
    std::ofstream(dir / "grid.mtl") << "newmtl m\nmap_Kd grid.png\n";
    std::ofstream(dir / "grid.png") << "png";
    return dir;
  }();
  return folder;
}

void BM_ScanObjLibraries(benchmark::State& state) {
  const std::string text = grid_obj_with_library();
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
