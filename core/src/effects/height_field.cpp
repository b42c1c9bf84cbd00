#include "effects/height_field.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace morvane {

namespace {

// The three luminance products of every byte value: the same doubles the formula computes.
struct LumaTables {
  std::array<double, 256> red{}, green{}, blue{};
  LumaTables() {
    for (int v = 0; v < 256; ++v) {
      red[v] = 0.299 * v;
      green[v] = 0.587 * v;
      blue[v] = 0.114 * v;
    }
  }
};

const LumaTables& luma_tables() {
  static const LumaTables tables;
  return tables;
}

// One line of the horizontal pass, in place: running sums S[0] = 0, S[j] = S[j - 1] + v[j - 1]
// into `sums` (n + 1 values), then the window means (S[hi + 1] - S[lo]) / (hi - lo + 1).
void blur_line(double* line, std::size_t n, std::size_t r, double* sums) {
  sums[0] = 0.0;
  for (std::size_t j = 1; j <= n; ++j) sums[j] = sums[j - 1] + line[j - 1];
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t lo = x > r ? x - r : 0;
    const std::size_t hi = std::min(n - 1, x + r);
    line[x] = (sums[hi + 1] - sums[lo]) / static_cast<double>(hi - lo + 1);
  }
}

}  // namespace

HeightSource parse_height_source(std::string_view text) {
  if (text == "red") return HeightSource::Red;
  if (text == "green") return HeightSource::Green;
  if (text == "blue") return HeightSource::Blue;
  if (text == "alpha") return HeightSource::Alpha;
  return HeightSource::Luminance;
}

HeightSource height_source_option(const Json& options) {
  const Json* value = option_value(options, "height_source");
  if (value == nullptr || !value->is_string()) return HeightSource::Luminance;
  return parse_height_source(value->get_ref<const std::string&>());
}

double height_sample(const std::uint8_t* p, HeightSource source) {
  switch (source) {
    case HeightSource::Red:
      return p[0] / 255.0;
    case HeightSource::Green:
      return p[1] / 255.0;
    case HeightSource::Blue:
      return p[2] / 255.0;
    case HeightSource::Alpha:
      return p[3] / 255.0;
    case HeightSource::Luminance:
      break;
  }
  return ((0.299 * p[0] + 0.587 * p[1]) + 0.114 * p[2]) / 255.0;
}

double height_sample(const std::uint8_t* pixel, std::string_view source) {
  return height_sample(pixel, parse_height_source(source));
}

void collect_height_values(const Rgba8Image& image, HeightSource source, HeightValues& out) {
  const std::size_t n = image.pixel_count();
  out.resize(n);
  const std::uint8_t* p = image.pixels.data();
  double* dst = out.data();
  if (source == HeightSource::Luminance) {
    const LumaTables& t = luma_tables();
    for (std::size_t i = 0; i < n; ++i, p += 4) {
      dst[i] = ((t.red[p[0]] + t.green[p[1]]) + t.blue[p[2]]) / 255.0;
    }
  } else {
    const std::size_t channel = source == HeightSource::Red     ? 0
                                : source == HeightSource::Green ? 1
                                : source == HeightSource::Blue  ? 2
                                                                : 3;
    for (std::size_t i = 0; i < n; ++i) dst[i] = p[i * 4 + channel] / 255.0;
  }
}

HeightField collect_height_field(const Rgba8Image& image, HeightSource source) {
  HeightField field;
  field.width = image.width;
  field.height = image.height;
  collect_height_values(image, source, field.values);
  return field;
}

HeightField collect_height_field(const Rgba8Image& image, std::string_view source) {
  return collect_height_field(image, parse_height_source(source));
}

HeightField collect_material_height_field(const Rgba8Image& image, const Json& material_options) {
  return collect_height_field(image, height_source_option(material_options));
}

HeightValues box_blur_field(std::span<const double> values, std::uint32_t width,
                            std::uint32_t height, std::uint32_t radius) {
  HeightValues out(values.size());
  std::copy(values.begin(), values.end(), out.begin());
  box_blur_in_place(out, width, height, radius);
  return out;
}

void box_blur_in_place(std::span<double> values, std::uint32_t width, std::uint32_t height,
                       std::uint32_t radius) {
  const std::size_t w = width;
  const std::size_t h = height;
  if (radius == 0 || values.empty()) return;
  const std::size_t r = radius;

  // Horizontal pass, row by row.
  std::vector<double> sums(w + 1);
  for (std::size_t y = 0; y < h; ++y) blur_line(values.data() + y * w, w, r, sums.data());

  // Vertical pass. The running sums of every column advance together, row by row: `lead` holds
  // S[hi + 1] and `trail` S[lo] of each column. Both add the same values in the same order, so
  // they are exactly the column's running sums. Rows are overwritten once `lead` has passed them;
  // `trail` reads them r + 1 rows later from a ring of the last r + 1 horizontal results.
  std::vector<double> lead(w, 0.0), trail(w, 0.0);
  std::vector<double> ring((r + 1) * w);
  std::size_t lead_n = 0, trail_n = 0;
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t lo = y > r ? y - r : 0;
    const std::size_t hi = std::min(h - 1, y + r);
    for (; trail_n < lo; ++trail_n) {
      const double* row = ring.data() + (trail_n % (r + 1)) * w;
      for (std::size_t x = 0; x < w; ++x) trail[x] += row[x];
    }
    for (; lead_n < hi + 1; ++lead_n) {
      const double* row = values.data() + lead_n * w;  // not yet overwritten: lead_n >= y
      for (std::size_t x = 0; x < w; ++x) lead[x] += row[x];
    }
    double* dst = values.data() + y * w;
    std::copy(dst, dst + w, ring.data() + (y % (r + 1)) * w);
    const double count = static_cast<double>(hi - lo + 1);
    for (std::size_t x = 0; x < w; ++x) dst[x] = (lead[x] - trail[x]) / count;
  }
}

}  // namespace morvane
