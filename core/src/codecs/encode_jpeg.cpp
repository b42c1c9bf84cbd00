#include <algorithm>
#include <array>
#include <vector>

#include "base/rounding.hpp"
#include "codecs/encoders.hpp"
#include "codecs/jpeg_writer.hpp"

namespace morvane {

namespace {

// Every (alpha, channel) pair composited over white, computed once by the exact formula.
using CompositeTable = std::array<std::array<std::uint8_t, 256>, 256>;

const CompositeTable& composite_table() {
  static const CompositeTable table = [] {
    CompositeTable t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        t[a][c] = composite_over_white(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a));
      }
    }
    return t;
  }();
  return table;
}

// Rows handed to the writer at once.
constexpr std::uint32_t kBandRows = 16;

}  // namespace

std::uint8_t composite_over_white(std::uint8_t c, std::uint8_t a) {
  const double alpha = static_cast<double>(a) / 255.0;
  return to_u8(static_cast<double>(c) * alpha + (1.0 - alpha) * 255.0);
}

void composite_row_over_white(const std::uint8_t* rgba, std::uint32_t width, std::uint8_t* rgb) {
  const CompositeTable& table = composite_table();
  for (std::uint32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const auto& row = table[rgba[3]];
    rgb[0] = row[rgba[0]];
    rgb[1] = row[rgba[1]];
    rgb[2] = row[rgba[2]];
  }
}

int jpeg_quality(double quality) {
  return static_cast<int>(to_u8(round_half_away(quality * 100.0)));
}

Result<Bytes> encode_jpeg(const Rgba8Image& image, int quality) {
  auto writer = JpegWriter::start(image.width, image.height, quality);
  if (!writer) return writer.failure();
  const std::size_t rgb_row = std::size_t{image.width} * 3;
  std::vector<std::uint8_t> band(rgb_row * kBandRows);
  std::array<const std::uint8_t*, kBandRows> rows{};
  for (std::uint32_t y = 0; y < image.height; y += kBandRows) {
    const std::uint32_t count = std::min(kBandRows, image.height - y);
    for (std::uint32_t i = 0; i < count; ++i) {
      composite_row_over_white(image.row(y + i), image.width, band.data() + i * rgb_row);
      rows[i] = band.data() + i * rgb_row;
    }
    if (auto st = writer->write_rows({rows.data(), count}); !st) return st.failure();
  }
  return writer->finish();
}

}  // namespace morvane
