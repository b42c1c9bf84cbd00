#pragma once

#include <cstdint>
#include <string_view>

#include "base/options.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// The image and the keys the operation adds to its reply ("padding", "scale_factor",
// "source_size" for "pot"; an empty object otherwise).
struct ImageWithExtras {
  Rgba8Image image;
  Json extras = Json::object();
};

std::uint32_t pot_target_side(std::string_view strategy, std::uint32_t cap, std::uint32_t side);

Result<ImageWithExtras> run_pot(const Rgba8Image& source, const RequestOptions& options);
Result<Rgba8Image> run_scale_pot(const Rgba8Image& source, const RequestOptions& options);

}  // namespace morvane
