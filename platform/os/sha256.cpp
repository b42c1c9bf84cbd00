#include "platform/os/sha256.hpp"

#include <sodium.h>

namespace morvane::os {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  static_assert(crypto_hash_sha256_BYTES == 32);
  Sha256Digest digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

}  // namespace morvane::os
