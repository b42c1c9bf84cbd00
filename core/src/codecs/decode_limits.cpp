#include "codecs/decode_limits.hpp"

#include "base/checked_size.hpp"
#include "base/limits.hpp"
#include "image/dimensions.hpp"

namespace morvane {

Status check_decode_limits(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                           const DecodeLimits& limits) {
  if (limits.max_side && (width > *limits.max_side || height > *limits.max_side)) {
    return fail(limits::kDecodeSideExceeded);
  }
  auto bytes = checked_mul3(width, height, bytes_per_pixel);
  if (!bytes || *bytes > limits.max_alloc) return fail(limits::kMemoryExceeded);
  return {};
}

Status check_decode_target(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                           const DecodeLimits& limits) {
  if (auto st = check_decode_limits(width, height, bytes_per_pixel, limits); !st) {
    return st.failure();
  }
  if (width > UINT32_MAX || height > UINT32_MAX) {
    return fail(limits::kImageTooLarge);
  }
  return check_dimensions(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

Result<Rgba8Image> prepare_decode_target(std::uint64_t width, std::uint64_t height,
                                         std::uint32_t bytes_per_pixel,
                                         const DecodeLimits& limits) {
  if (auto st = check_decode_target(width, height, bytes_per_pixel, limits); !st) {
    return st.failure();
  }
  return Rgba8Image::uninitialized(static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(height));
}

}  // namespace morvane
