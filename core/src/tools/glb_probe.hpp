#pragma once
// The check of gltfpack's output: its length and its first four bytes, read in one pass without
// holding the file whole.

#include <array>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"

namespace morvane {

struct GlbProbe {
  std::uint64_t length = 0;
  std::array<std::uint8_t, 4> head{};  // the first bytes (as many as the file has, up to four)

  // At least four bytes, the first four the GLB magic "glTF".
  bool is_glb() const;
};

// Fails with the OS text when the file cannot be read, and with "Mesh output exceeds 256 MiB"
// once more than the mesh limit has been read.
Result<GlbProbe> probe_glb(const std::filesystem::path& path);

}  // namespace morvane
