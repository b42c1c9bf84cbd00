#pragma once
// Every size product taken from outside data goes through these: an overflow gives nullopt.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvane {

inline std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) {
  std::size_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

inline std::optional<std::size_t> checked_mul3(std::size_t a, std::size_t b, std::size_t c) {
  auto ab = checked_mul(a, b);
  if (!ab) return std::nullopt;
  return checked_mul(*ab, c);
}

inline std::optional<std::size_t> checked_add(std::size_t a, std::size_t b) {
  std::size_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace morvane
