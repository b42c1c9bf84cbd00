#pragma once
// Height fields: one double per pixel, sampled from a channel or the luminance, and the box blur
// that the normal map and the material maps share.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/options.hpp"
#include "base/pixel_buffer.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Large value arrays come from the pixel allocator (huge-page advised, not zeroed on resize).
using HeightValues = std::vector<double, PixelAllocator<double>>;

// width x height values, row by row from the top; sampled values lie in 0 ... 1.
struct HeightField {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  HeightValues values;
};

enum class HeightSource { Luminance, Red, Green, Blue, Alpha };

// Exactly "red", "green", "blue" or "alpha" select that byte; any other text is the luminance.
HeightSource parse_height_source(std::string_view text);

// The source from the "height_source" key of an options value (a text, else the luminance).
HeightSource height_source_option(const Json& options);

// One pixel's height in 0 ... 1; the luminance is ((0.299 R + 0.587 G) + 0.114 B) / 255.
double height_sample(const std::uint8_t* pixel, HeightSource source);
double height_sample(const std::uint8_t* pixel, std::string_view source);

HeightField collect_height_field(const Rgba8Image& image, HeightSource source);
// The same values written into `out` (resized to width x height; its memory is reused).
void collect_height_values(const Rgba8Image& image, HeightSource source, HeightValues& out);
HeightField collect_height_field(const Rgba8Image& image, std::string_view source);

// The material maps' field: the source is the "height_source" key of the material options.
HeightField collect_material_height_field(const Rgba8Image& image, const Json& material_options);

// Separable box blur, horizontal pass first, with running sums: each output is the mean of the
// window [max(0, i - r), min(n - 1, i + r)] along the line (shortened at the borders). Radius 0
// gives a copy.
HeightValues box_blur_field(std::span<const double> values, std::uint32_t width,
                            std::uint32_t height, std::uint32_t radius);

// The same blur, written over the values; it needs only a few lines of scratch memory.
void box_blur_in_place(std::span<double> values, std::uint32_t width, std::uint32_t height,
                       std::uint32_t radius);

}  // namespace morvane
