#include "effects/seamless.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/limits.hpp"
#include "effects/edge_blend.hpp"
#include "effects/seam_search.hpp"
#include "image/compose.hpp"
#include "image/resize.hpp"

namespace morvane {

namespace {

enum class TextureMode { Auto, Organic, Structured };

struct SeamlessSettings {
  bool along_x = true;
  bool along_y = true;
  EdgeBlend blend;
  TextureMode mode = TextureMode::Auto;
};

// Only a one-byte text narrows the axes: "x" or "y".
void read_axes(const RequestOptions& options, SeamlessSettings& s) {
  const std::string axes = text_option(options, "axes", "both");
  if (axes.size() != 1) return;
  if (axes[0] == 'x') s.along_y = false;
  if (axes[0] == 'y') s.along_x = false;
}

BlendCurve read_curve(const RequestOptions& options) {
  const std::string curve = text_option(options, "curve", "cosine");
  if (curve == "linear") return BlendCurve::Linear;
  if (curve == "smooth") return BlendCurve::Smooth;
  return BlendCurve::Cosine;
}

// A text must name a mode; anything that is not a text means "auto".
std::optional<TextureMode> read_texture_mode(const RequestOptions& options) {
  const Json* value = option_value(options, "texture_mode");
  if (value == nullptr || !value->is_string()) return TextureMode::Auto;
  const std::string& text = value->get_ref<const std::string&>();
  if (text == "auto") return TextureMode::Auto;
  if (text == "organic") return TextureMode::Organic;
  if (text == "structured") return TextureMode::Structured;
  return std::nullopt;
}

Rgba8Image copy_of(const Rgba8Image& source) {
  Rgba8Image out = Rgba8Image::uninitialized(source.width, source.height);
  std::copy(source.pixels.begin(), source.pixels.end(), out.pixels.begin());
  return out;
}

// A whole number of periods, centred, cut out and resized back to the tile's size.
Rgba8Image fit_periods(const Rgba8Image& source, std::uint32_t period_x, std::uint32_t period_y) {
  const std::uint32_t rx = source.width % period_x;
  const std::uint32_t ry = source.height % period_y;
  if (rx == 0 && ry == 0) return copy_of(source);
  const Rgba8Image window =
      copy_rect(source, rx / 2, ry / 2, source.width - rx, source.height - ry);
  return resize_image(window, source.width, source.height, ResizeFilter::Lanczos3);
}

}  // namespace

Result<Rgba8Image> run_seamless(const Rgba8Image& source, const RequestOptions& options) {
  if (source.width < limits::kSeamlessMinSide || source.height < limits::kSeamlessMinSide) {
    return fail(limits::kSeamlessTooSmall);
  }

  SeamlessSettings s;
  read_axes(options, s);
  s.blend.curve = read_curve(options);
  s.blend.strength = number_option(options, "blend_strength", 1.0, 0.0, 1.0);
  s.blend.width_fraction = number_option(options, "blend_width_percent", 30.0, 0.0, 100.0) / 100.0;
  const std::optional<TextureMode> mode = read_texture_mode(options);
  if (!mode) return fail("Unsupported texture mode");
  s.mode = *mode;

  // Repeat periods; an axis that is not processed counts as repeating over its full length.
  bool repeats = false;
  std::uint32_t period_x = source.width;
  std::uint32_t period_y = source.height;
  if (s.mode != TextureMode::Organic) {
    std::optional<std::uint32_t> px, py;
    if (s.along_x) px = find_repeat_offset(source, Axis::X);
    if (s.along_y) py = find_repeat_offset(source, Axis::Y);
    repeats = (!s.along_x || px) && (!s.along_y || py);
    if (px) period_x = *px;
    if (py) period_y = *py;
  }

  const bool fit = repeats;
  const bool search =
      !repeats && s.mode != TextureMode::Structured && bool_option(options, "auto_search", true);

  Rgba8Image work;
  if (fit) {
    work = fit_periods(source, period_x, period_y);
  } else if (search) {
    const auto seed =
        static_cast<std::uint32_t>(number_option(options, "seed", 1337.0, 0.0, 4294967295.0));
    const SeamCut cut = find_seam_cut(source, seed, s.along_x, s.along_y);
    work = roll_image(source, s.along_x ? cut.column : 0, s.along_y ? cut.row : 0);
  } else {
    work = copy_of(source);
  }

  if (s.along_x) blend_edges(work, s.blend, true);
  if (s.along_y) blend_edges(work, s.blend, false);
  return work;
}

}  // namespace morvane
