// The power-of-two tools: "pot" fits an image into a power-of-two canvas, "scale-pot" scales an
// image whose sides are already powers of two. Target sizes pass check_dimensions before any
// pixel buffer is made.

#include "effects/pot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "base/limits.hpp"
#include "base/rounding.hpp"
#include "image/compose.hpp"
#include "image/dimensions.hpp"
#include "image/resize.hpp"

namespace morvane {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The largest power of two not above v (v at least 1).
std::uint64_t floor_pow2(std::uint64_t v) {
  return std::bit_floor(v);
}

// x rounded half away from zero, at least 1, and saturated to the unsigned 32-bit range (NaN
// cannot reach here: callers pass finite positive products or infinity).
std::uint32_t rounded_side(double x) {
  const double r = round_half_away(x);
  if (!(r >= 1.0)) return 1;
  if (r >= static_cast<double>(kU32Max)) return kU32Max;
  return static_cast<std::uint32_t>(r);
}

}  // namespace

std::uint32_t pot_target_side(std::string_view strategy, std::uint32_t cap, std::uint32_t side) {
  const std::uint64_t s = std::max<std::uint32_t>(side, 1);
  const std::uint64_t up = std::bit_ceil(s);  // fits: s < 2^32
  const std::uint64_t down = up == s ? up : up / 2;
  std::uint64_t target;
  if (strategy == "up") {
    target = up;
  } else if (strategy == "down") {
    target = down;
  } else if (strategy == "nearest") {
    target = (s - down < up - s) ? down : up;
  } else {
    return 0;
  }
  if (cap != 0) target = std::min(target, floor_pow2(cap));
  // Only a side above 2^31 with no cap can go past the range; the largest value stands in for
  // it, and check_dimensions refuses it like any other oversized side.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(target, kU32Max));
}

Result<ImageWithExtras> run_pot(const Rgba8Image& source, const RequestOptions& options) {
  const std::uint32_t w = source.width;
  const std::uint32_t h = source.height;
  if (auto ok = check_dimensions(w, h); !ok) return ok.failure();

  const std::string strategy = text_option(options, "strategy", "up");
  const double cap_option =
      number_option(options, "max_size", 0.0, 0.0, static_cast<double>(limits::kMaxImageSide));
  const auto cap = static_cast<std::uint32_t>(std::trunc(cap_option));

  const std::uint32_t canvas_w = pot_target_side(strategy, cap, w);
  const std::uint32_t canvas_h = pot_target_side(strategy, cap, h);
  if (auto ok = check_dimensions(canvas_w, canvas_h); !ok) return ok.failure();

  const double scale = std::min(static_cast<double>(canvas_w) / static_cast<double>(w),
                                static_cast<double>(canvas_h) / static_cast<double>(h));
  const std::uint32_t fit_w = std::min(rounded_side(static_cast<double>(w) * scale), canvas_w);
  const std::uint32_t fit_h = std::min(rounded_side(static_cast<double>(h) * scale), canvas_h);

  ImageWithExtras out;
  const bool same_size = fit_w == w && fit_h == h;
  if (fit_w == canvas_w && fit_h == canvas_h) {
    // The fitted image covers the whole canvas: drawing it onto the transparent canvas would
    // only copy it (fully transparent pixels aside, below).
    out.image = same_size ? source : resize_image(source, fit_w, fit_h, ResizeFilter::Lanczos3);
    // Source-over onto (0, 0, 0, 0) leaves (0, 0, 0, 0) under a fully transparent pixel.
    auto& px = out.image.pixels;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      if (px[i + 3] == 0) px[i] = px[i + 1] = px[i + 2] = 0;
    }
  } else {
    Rgba8Image fitted;
    const Rgba8Image* drawn = &source;
    if (!same_size) {
      fitted = resize_image(source, fit_w, fit_h, ResizeFilter::Lanczos3);
      drawn = &fitted;
    }
    out.image = Rgba8Image::blank(canvas_w, canvas_h);
    draw_over(out.image, *drawn, (canvas_w - fit_w) / 2, (canvas_h - fit_h) / 2);
  }

  out.extras = Json::object();
  out.extras["padding"] = Json::array({canvas_w - fit_w, canvas_h - fit_h});
  out.extras["source_size"] = Json::array({w, h});
  out.extras["scale_factor"] = scale;
  return out;
}

Result<Rgba8Image> run_scale_pot(const Rgba8Image& source, const RequestOptions& options) {
  const std::uint32_t w = source.width;
  const std::uint32_t h = source.height;
  if (!std::has_single_bit(w) || !std::has_single_bit(h)) {
    return fail("Image must already use power-of-two dimensions.");
  }

  double factor = 2.0;
  if (const Json* v = option_value(options, "factor"); v && v->is_number()) {
    factor = v->get<double>();
  }
  if (!std::isfinite(factor) || !(factor > 0.0)) {
    return fail("Scale factor must be finite and positive");
  }

  const std::uint32_t new_w = rounded_side(static_cast<double>(w) * factor);
  const std::uint32_t new_h = rounded_side(static_cast<double>(h) * factor);
  if (auto ok = check_dimensions(new_w, new_h); !ok) return ok.failure();

  return resize_image(source, new_w, new_h,
                      factor > 1.0 ? ResizeFilter::Nearest : ResizeFilter::Lanczos3);
}

}  // namespace morvane
