#pragma once
// The gltfpack executable shipped in the resource folder: found and verified by its SHA-256 digest
// once per start, then remembered in a set-once cell that every mesh request reads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace morvane {

// Where the executable lies below the resource folder.
inline constexpr std::string_view kSidecarRelativePath = "meshoptimizer/gltfpack";

// The digest of the gltfpack shipped with this build, 64 lowercase hexadecimal characters (empty
// when the build found no gltfpack to ship, which no file can match).
std::string_view sidecar_digest();

// Appends each byte as two lowercase hexadecimal digits (10 gives "0a").
void append_hex_digits(std::string& text, std::span<const std::uint8_t> bytes);

// True exactly when the file can be read whole and its SHA-256 digest, written in lowercase
// hexadecimal, equals `expected` byte for byte. Never fails.
bool verify_sidecar(const std::filesystem::path& file, std::string_view expected);
bool verify_sidecar(const std::filesystem::path& file);  // against sidecar_digest()

// The verified gltfpack below `resources`, or nothing when it is missing, not a regular file
// (links followed), unreadable or altered.
std::optional<std::filesystem::path> find_verified_sidecar(const std::filesystem::path& resources);

// The set-up hook: resolves the resource folder beside the executable and remembers a verified
// gltfpack in `sidecar_path`. Fails only when the resource folder cannot be resolved; a missing
// or altered gltfpack leaves the cell empty and succeeds.
Status locate_sidecar();
// The same against a given resource folder.
Status locate_sidecar(const std::filesystem::path& resources);

// The remembered path, or nothing while the cell is empty. Lock-free.
std::optional<std::filesystem::path> sidecar_path();

// Fills the cell when it is still empty; the first path stays. Returns true when it stored.
bool remember_sidecar_path(const std::filesystem::path& path);

}  // namespace morvane
