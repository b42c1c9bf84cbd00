#pragma once
// The SHA-256 digest (FIPS 180-4) of a byte sequence.

#include <array>
#include <cstdint>
#include <span>

namespace morvane::os {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace morvane::os
