#include "svg_render.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "base/rounding.hpp"
#include "image/dimensions.hpp"

namespace morvane {

namespace {

// The renderer's default resolution: 96 pixels per inch.
constexpr double kDpi = 96.0;
// A document without a size or a view box.
constexpr double kDefaultSide = 100.0;

struct GObjectFree {
  void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

Failure gerror_failure(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return fail(text);
}

// The document's size as the renderer resolves it: absolute width and height, else the view
// box (scaled to one absolute side when only one is given), else 100 x 100.
void document_size(RsvgHandle* handle, double& width, double& height) {
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return;
  gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &w, &has_h, &h, &has_vb, &vb);
  if (has_vb && vb.width > 0 && vb.height > 0) {
    width = vb.width;
    height = vb.height;
    bool abs_w = has_w && w.unit == RSVG_UNIT_PX;
    bool abs_h = has_h && h.unit == RSVG_UNIT_PX;
    if (abs_w && !abs_h) {
      width = w.length;
      height = w.length * vb.height / vb.width;
    } else if (abs_h && !abs_w) {
      height = h.length;
      width = h.length * vb.width / vb.height;
    }
    return;
  }
  width = has_w && w.unit == RSVG_UNIT_PX ? w.length : kDefaultSide;
  height = has_h && h.unit == RSVG_UNIT_PX ? h.length : kDefaultSide;
}

}  // namespace

std::uint32_t svg_raster_side(double side) {
  double r = round_half_away(side);
  if (!(r > 0.0)) return 1;  // negative, zero and NaN
  if (r >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(r);
}

void unpremultiply_bgra_to_rgba(std::span<std::uint8_t> pixels) {
  std::uint8_t* p = pixels.data();
  const std::size_t count = pixels.size() / 4;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    unsigned b = p[0], g = p[1], r = p[2], a = p[3];
    if (a > 0) {
      unsigned half = a / 2;
      r = std::min(255u, (r * 255 + half) / a);
      g = std::min(255u, (g * 255 + half) / a);
      b = std::min(255u, (b * 255 + half) / a);
    }
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
  }
}

Result<Rgba8Image> render_svg_document(std::span<const std::uint8_t> document) {
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
  if (!handle) return gerror_failure(error, "SVG data could not be parsed");
  rsvg_handle_set_dpi(handle.get(), kDpi);

  double doc_w = 0, doc_h = 0;
  document_size(handle.get(), doc_w, doc_h);
  std::uint32_t width = svg_raster_side(doc_w);
  std::uint32_t height = svg_raster_side(doc_h);
  if (auto st = check_dimensions(width, height); !st) return st.failure();

  Rgba8Image image;
  try {
    image = Rgba8Image::blank(width, height);
  } catch (const std::bad_alloc&) {
    return fail("SVG allocation failed");
  }
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
  if (stride != static_cast<int>(image.stride())) return fail("SVG allocation failed");
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create_for_data(
      image.pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height),
      stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return fail("SVG allocation failed");
  }
  {
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return fail("SVG allocation failed");
    RsvgRectangle viewport{0.0, 0.0, doc_w, doc_h};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      return gerror_failure(error, "SVG rendering failed");
    }
  }
  cairo_surface_flush(surface.get());
  surface.reset();
  unpremultiply_bgra_to_rgba(image.pixels);
  return image;
}

}  // namespace morvane
