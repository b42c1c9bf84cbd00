#include "tools/glb_probe.hpp"

#include <fcntl.h>

#include <cerrno>
#include <span>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/file_read.hpp"
#include "base/limits.hpp"
#include "base/os_error.hpp"

namespace morvane {

bool GlbProbe::is_glb() const {
  static constexpr std::array<std::uint8_t, 4> kGlbMagic{'g', 'l', 'T', 'F'};
  return length >= 4 && head == kGlbMagic;
}

Result<GlbProbe> probe_glb(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(os_error_text(errno));
  GlbProbe probe;
  std::vector<std::uint8_t> chunk(1 << 20);
  auto read =
      read_in_chunks(file.get(), chunk, limits::kMaxMeshBytes, limits::kMeshOutputTooLarge,
                     [&](std::span<const std::uint8_t> part) {
                       for (std::size_t i = 0; i < part.size() && probe.length + i < 4; ++i) {
                         probe.head[probe.length + i] = part[i];
                       }
                       probe.length += part.size();
                     });
  if (!read) return read.failure();
  return probe;
}

}  // namespace morvane
