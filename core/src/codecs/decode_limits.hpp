#pragma once
// The limits a decoder works under, tested on a header's declared size before any pixel buffer
// exists.

#include <cstdint>
#include <optional>

#include "base/limits.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct DecodeLimits {
  std::optional<std::uint32_t> max_side;  // none: no side limit
  std::uint64_t max_alloc = limits::kMaxDecodeAlloc;
};

// What load_image decodes under.
inline constexpr DecodeLimits kLoadLimits{limits::kMaxImageSide, limits::kMaxDecodeAlloc};
// The codecs' defaults, used by the dimension probe.
inline constexpr DecodeLimits kProbeLimits{std::nullopt, limits::kMaxDecodeAlloc};

// "Image size exceeds limit" when a side is over the side limit, "Memory limit exceeded" when
// width x height x bytes_per_pixel (the decoder's own buffer) is over the allocation limit.
Status check_decode_limits(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                           const DecodeLimits& limits);

// The decoders' common start without the image: the limits above, then check_dimensions.
Status check_decode_target(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                           const DecodeLimits& limits);

// The decoders' common start: check_decode_target, then the output image (pixels left for the
// decoder to write).
Result<Rgba8Image> prepare_decode_target(std::uint64_t width, std::uint64_t height,
                                         std::uint32_t bytes_per_pixel, const DecodeLimits& limits);

}  // namespace morvane
