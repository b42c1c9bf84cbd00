#pragma once
// The eight error-diffusion kernels, chosen by dither level 1 ... 8 (0 is plain mapping).

#include <array>
#include <cstdint>
#include <span>

namespace morvane {

// One share of a pixel's colour error: the target lies `row` rows below (0, 1 or 2) and
// `column` columns to the side; `weight` is the kernel's integer weight over its divisor.
struct DitherTap {
  std::uint64_t row;
  std::int32_t column;
  double weight;
};

namespace kernels {

// clang-format off
inline constexpr std::array<DitherTap, 4> kFloydSteinberg{{
    {0, 1, 7.0 / 16}, {1, -1, 3.0 / 16}, {1, 0, 5.0 / 16}, {1, 1, 1.0 / 16}}};

inline constexpr std::array<DitherTap, 3> kFalseFloydSteinberg{{
    {0, 1, 3.0 / 8}, {1, 0, 3.0 / 8}, {1, 1, 2.0 / 8}}};

inline constexpr std::array<DitherTap, 12> kStucki{{
    {0, 1, 8.0 / 42}, {0, 2, 4.0 / 42},
    {1, -2, 2.0 / 42}, {1, -1, 4.0 / 42}, {1, 0, 8.0 / 42}, {1, 1, 4.0 / 42}, {1, 2, 2.0 / 42},
    {2, -2, 1.0 / 42}, {2, -1, 2.0 / 42}, {2, 0, 4.0 / 42}, {2, 1, 2.0 / 42}, {2, 2, 1.0 / 42}}};

// Passes on six eighths of the error.
inline constexpr std::array<DitherTap, 6> kAtkinson{{
    {0, 1, 1.0 / 8}, {0, 2, 1.0 / 8},
    {1, -1, 1.0 / 8}, {1, 0, 1.0 / 8}, {1, 1, 1.0 / 8},
    {2, 0, 1.0 / 8}}};

// Jarvis, Judice and Ninke.
inline constexpr std::array<DitherTap, 12> kJarvis{{
    {0, 1, 7.0 / 48}, {0, 2, 5.0 / 48},
    {1, -2, 3.0 / 48}, {1, -1, 5.0 / 48}, {1, 0, 7.0 / 48}, {1, 1, 5.0 / 48}, {1, 2, 3.0 / 48},
    {2, -2, 1.0 / 48}, {2, -1, 3.0 / 48}, {2, 0, 5.0 / 48}, {2, 1, 3.0 / 48}, {2, 2, 1.0 / 48}}};

inline constexpr std::array<DitherTap, 7> kBurkes{{
    {0, 1, 8.0 / 32}, {0, 2, 4.0 / 32},
    {1, -2, 2.0 / 32}, {1, -1, 4.0 / 32}, {1, 0, 8.0 / 32}, {1, 1, 4.0 / 32}, {1, 2, 2.0 / 32}}};

inline constexpr std::array<DitherTap, 10> kSierra{{
    {0, 1, 5.0 / 32}, {0, 2, 3.0 / 32},
    {1, -2, 2.0 / 32}, {1, -1, 4.0 / 32}, {1, 0, 5.0 / 32}, {1, 1, 4.0 / 32}, {1, 2, 2.0 / 32},
    {2, -1, 2.0 / 32}, {2, 0, 3.0 / 32}, {2, 1, 2.0 / 32}}};

inline constexpr std::array<DitherTap, 3> kSierraLite{{
    {0, 1, 2.0 / 4}, {1, -1, 1.0 / 4}, {1, 0, 1.0 / 4}}};
// clang-format on

}  // namespace kernels

// The taps of a dither level in order; empty for level 0 and for any level above 8.
std::span<const DitherTap> dither_kernel(std::uint32_t level);

// How far any kernel reaches to either side, and below.
inline constexpr std::int32_t kKernelReach = 2;

}  // namespace morvane
