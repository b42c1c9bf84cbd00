// The check of gltfpack's output, on a file holding the input: its length is the file's, its
// head the file's first bytes, and only a file starting with "glTF" passes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/glb_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("morvane-glb-fuzz-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto probe = morvane::probe_glb(file);
  if (!probe) std::abort();
  const std::size_t kept = size < 4 ? size : 4;
  if (probe->length != size || std::memcmp(probe->head.data(), data, kept) != 0) std::abort();
  if (probe->is_glb() != (size >= 4 && std::memcmp(data, "glTF", 4) == 0)) std::abort();
  return 0;
}
