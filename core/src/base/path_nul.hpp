#pragma once
// A path that arrives as JSON text may hold a NUL character, which no system call can take: it
// would silently cut the path short. Such paths are refused before any file is touched.

#include <filesystem>

namespace morvane {

inline constexpr const char* kNulInPath = "Paths must not contain NUL characters";

inline bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::filesystem::path::string_type::npos;
}

}  // namespace morvane
