#include "image/dimensions.hpp"

#include "base/limits.hpp"

namespace morvane {

Status check_dimensions(std::uint32_t width, std::uint32_t height) {
  if (width < 1 || height < 1 || width > limits::kMaxImageSide || height > limits::kMaxImageSide ||
      std::uint64_t{width} * std::uint64_t{height} > limits::kMaxImagePixels) {
    return fail(limits::kImageTooLarge);
  }
  return {};
}

}  // namespace morvane
