#include "palette/histogram.hpp"

namespace morvane {

namespace {

// Channel sums are whole numbers far below 2^53 (at most 67,108,864 pixels × 255), so summing them
// as integers and converting once gives exactly the sums that adding doubles pixel by pixel would.
struct CellSums {
  std::uint64_t red = 0;
  std::uint64_t green = 0;
  std::uint64_t blue = 0;
  std::uint64_t count = 0;
};

}  // namespace

std::vector<ColorBin> build_histogram(const Rgba8Image& image, std::uint8_t alpha_threshold) {
  std::vector<CellSums> cells(kCellCount);
  std::vector<std::uint16_t> first_met;
  first_met.reserve(kCellCount);

  const std::uint8_t* p = image.pixels.data();
  const std::size_t count = image.pixel_count();
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    if (p[3] < alpha_threshold) continue;
    CellSums& cell = cells[cell_key(p[0], p[1], p[2])];
    if (cell.count == 0) first_met.push_back(cell_key(p[0], p[1], p[2]));
    cell.red += p[0];
    cell.green += p[1];
    cell.blue += p[2];
    cell.count += 1;
  }

  std::vector<ColorBin> bins;
  bins.reserve(first_met.size());
  for (std::uint16_t key : first_met) {
    const CellSums& cell = cells[key];
    double n = static_cast<double>(cell.count);
    bins.push_back({static_cast<double>(cell.red) / n, static_cast<double>(cell.green) / n,
                    static_cast<double>(cell.blue) / n, n});
  }
  return bins;
}

}  // namespace morvane
