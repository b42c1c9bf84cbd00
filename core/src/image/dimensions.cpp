#include "image/dimensions.hpp"

#include "base/limits.hpp"

namespace morvane {

Status check_dimensions(std::uint32_t width, std::uint32_t height) {
  if (width < 1 || height < 1 || width > limits::MAX_IMAGE_SIDE ||
      height > limits::MAX_IMAGE_SIDE ||
      std::uint64_t{width} * std::uint64_t{height} > limits::MAX_IMAGE_PIXELS) {
    return fail(limits::IMAGE_TOO_LARGE);
  }
  return {};
}

}  // namespace morvane
