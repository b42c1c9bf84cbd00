#pragma once
// Writing a whole buffer to a blocking descriptor.

#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace morvane {

// Writes every byte of `bytes` to `fd`, resuming after interruptions and short writes. A failure
// carries the system's text for the error; a write that makes no progress counts as EIO.
Status write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace morvane
