#pragma once
// PNG decoding with its choices open, for tests and benchmarks: whether 8-bit RGB and RGBA image
// data in our writer's stripes is read by our own parallel reader (png_image_data.hpp) or, like
// everything else, by libspng, and which stripes the reader looks for. decode_png
// (codec_decoders.hpp) uses the defaults.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "codecs/decode_limits.hpp"
#include "codecs/png_image_data.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct PngDecodeSettings {
  bool own_reader = true;  // false: libspng decodes every file
  PngReadSettings read;
};

Result<Rgba8Image> decode_png(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                              const PngDecodeSettings& settings);

}  // namespace morvane
