#include "palette/quantize.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "palette/histogram.hpp"
#include "palette/map_to_palette.hpp"
#include "palette/neuquant.hpp"
#include "palette/quantize_options.hpp"
#include "palette/rgbquant.hpp"
#include "palette/wuquant.hpp"

namespace morvane {

namespace {

Rgba8Image copy_of(const Rgba8Image& source) {
  Rgba8Image copy = Rgba8Image::uninitialized(source.width, source.height);
  std::copy(source.pixels.begin(), source.pixels.end(), copy.pixels.begin());
  return copy;
}

}  // namespace

Result<Rgba8Image> run_quantize(const Rgba8Image& source, const RequestOptions& options) {
  const QuantizeOptions q = resolve_quantize_options(options);

  std::vector<ColorBin> bins = build_histogram(source, q.alpha_threshold);
  if (bins.empty()) return Rgba8Image::blank(source.width, source.height);

  const std::optional<PaletteBuilder> builder = resolve_palette_builder(options);
  if (!builder) return fail("Unsupported quantization algorithm");

  Palette palette;
  switch (*builder) {
    case PaletteBuilder::Wuquant:
      palette = build_wuquant_palette(std::move(bins), q.color_count);
      break;
    case PaletteBuilder::Rgbquant:
      palette = build_rgbquant_palette(std::move(bins), q.color_count);
      break;
    case PaletteBuilder::Neuquant: {
      std::optional<Palette> network =
          build_neuquant_palette(source, q.alpha_threshold, q.color_count);
      if (!network) return copy_of(source);
      palette = std::move(*network);
      break;
    }
  }
  return map_to_palette(source, palette, q.alpha_threshold, q.dither_level);
}

}  // namespace morvane
