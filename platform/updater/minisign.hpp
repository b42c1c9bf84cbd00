#pragma once
// Minisign signatures, verified with libsodium.
//
// A public-key file holds an untrusted comment line and a key line, the base64 of "Ed", an 8-byte
// key id and the 32-byte Ed25519 key. A signature file holds an untrusted comment line, the
// signature line (base64 of "Ed" or, for a prehashed signature, "ED", the key id and the 64-byte
// Ed25519 signature of the file or of its BLAKE2b-512 hash), a "trusted comment: " line and the
// global signature line (Ed25519 over the signature and the trusted comment's text).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace morvane::updater {

// Verifies `data` against the whole text of a minisign signature file with the public key given
// as the base64 text of a whole public-key file. With `required_version`, one of the trusted
// comment's blank- or tab-separated words must be exactly "version:" followed by it.
Status verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_file,
                       std::string_view public_key_base64,
                       std::optional<std::string_view> required_version);

}  // namespace morvane::updater
