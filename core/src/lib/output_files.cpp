#include "lib/output_files.hpp"

namespace morvane {

std::atomic<std::uint64_t> temp_file_counter{0};

Status check_output_path(const std::filesystem::path&, const std::filesystem::path&, bool) {
  return fail("Writing results is not available in this build");
}

Status write_output_atomic(const std::filesystem::path&, std::span<const std::uint8_t>) {
  return fail("Writing results is not available in this build");
}

}  // namespace morvane
