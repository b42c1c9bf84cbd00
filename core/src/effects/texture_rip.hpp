#pragma once

#include <array>
#include <cstdint>

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// Maps normalised output coordinates (u, v), 0 ... 1 each, to source pixel coordinates:
// x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1).
struct Homography {
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
};

enum class RipSampling { Bilinear, Nearest };

// A point in source pixel coordinates; the centre of the top-left pixel is (0, 0).
struct QuadPoint {
  double x = 0;
  double y = 0;
};

Result<Rgba8Image> run_texture_rip(const Rgba8Image& source, const RequestOptions& options);

// The homography that sends (0, 0), (1, 0), (1, 1), (0, 1) to the four corners in that order,
// or "Degenerate homography".
Result<Homography> solve_homography(const std::array<QuadPoint, 4>& corners);

// Samples the source through the homography into a width x height image (both at least 2 and
// within the image limits; the caller has checked them). Cannot fail.
Rgba8Image rip_resample(std::uint32_t width, std::uint32_t height, const Homography& homography,
                        const Rgba8Image& source, RipSampling sampling);

}  // namespace morvane
