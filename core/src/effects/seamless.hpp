#pragma once

#include "base/options.hpp"
#include "base/result.hpp"
#include "effects/repeat_search.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// A tile of the same size with softened seams: by texture mode, a detected repeat period is
// fitted into the tile, or the image is rolled so that its edges fall on the least visible cut a
// seeded search found; then opposite edges are cross-faded. Fails for an image under 8 x 8 pixels
// and for an unknown "texture_mode" text.
Result<Rgba8Image> run_seamless(const Rgba8Image& source, const RequestOptions& options);

}  // namespace morvane
