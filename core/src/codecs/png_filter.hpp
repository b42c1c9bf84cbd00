#pragma once
// PNG row filtering for 8-bit RGBA (four bytes a pixel): each row is given the one of the five
// filters whose output has the smallest sum of absolute values, the bytes read as signed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace morvane {

// The filter types of a PNG row, in the order that breaks ties (the lower type wins).
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Scratch space for filter_row: four rows of `row_bytes`, reused from row to row.
class PngRowFilter {
 public:
  explicit PngRowFilter(std::size_t row_bytes);

  // Filters `row` (row_bytes bytes) against `previous` (the row above, or empty for the first
  // row of the image) and writes the filter type byte and the filtered bytes to `out`, which
  // holds row_bytes + 1 bytes. Returns the filter chosen.
  PngFilter filter_row(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                       std::uint8_t* out);

 private:
  std::size_t row_bytes_;
  std::unique_ptr<std::uint8_t[]> scratch_;  // Sub, Up, Average, Paeth outputs, then a zero row
};

}  // namespace morvane
