#include "palette/dither_kernel.hpp"

namespace morvane {

std::span<const DitherTap> dither_kernel(std::uint32_t level) {
  switch (level) {
    case 1:
      return kernels::kFloydSteinberg;
    case 2:
      return kernels::kFalseFloydSteinberg;
    case 3:
      return kernels::kStucki;
    case 4:
      return kernels::kAtkinson;
    case 5:
      return kernels::kJarvis;
    case 6:
      return kernels::kBurkes;
    case 7:
      return kernels::kSierra;
    case 8:
      return kernels::kSierraLite;
    default:
      return {};
  }
}

}  // namespace morvane
