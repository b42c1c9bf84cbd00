#pragma once
// The resampler's processor-specific paths, exposed for tests: the AVX2 path must give the same
// bytes as the SSE2 baseline.

#include <cstdint>

#include "image/rgba8_image.hpp"

namespace morvane::detail {

// True when resize_image takes the AVX2 path on this processor.
bool resampler_uses_avx2();

// Lanczos3 resize through the SSE2 baseline path only (sizes at least 1).
Rgba8Image resize_lanczos3_sse2(const Rgba8Image& src, std::uint32_t width, std::uint32_t height);

}  // namespace morvane::detail
