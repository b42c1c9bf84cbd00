#pragma once
// How our PNG writer cuts an image's filtered rows into stripes, each compressed on its own. The
// layout depends only on the image's height and row size, so a reader can work it out from IHDR
// and find every stripe where the writer put it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

struct PngStripe {
  std::uint32_t first_row;
  std::uint32_t end_row;
};

// The stripes of an image of `height` rows of `filtered_row` bytes each (filter type byte
// included). `wanted` stripes, or 0 to choose by size: at least 256 KiB of filtered rows a
// stripe, 32 stripes unless that makes them larger than 8 MiB, so an image of up to 256 KiB is
// one stripe. More stripes than rows give every row a stripe of its own.
std::vector<PngStripe> plan_png_stripes(std::uint32_t height, std::size_t filtered_row,
                                        std::uint32_t wanted);

}  // namespace morvane
