#pragma once

#include "base/options.hpp"
#include "base/result.hpp"
#include "effects/height_field.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

// A tangent-space normal map of the same size: the height field (a channel or the luminance,
// box-blurred), the un-halved differences of the four neighbours scaled by the intensity, and the
// normal stored as red, green and blue with the source alpha. The options need not be an object;
// a value that is not one gives every default. It never fails; the Result keeps the tools
// uniform.
Result<Rgba8Image> run_normal_map(const Rgba8Image& source, const Json& options);

// The same map, with the height field kept in `scratch` (whose memory is reused and which holds
// the blurred field afterwards), for callers that need a field of their own next.
Rgba8Image make_normal_map_reusing(const Rgba8Image& source, const Json& options,
                                   HeightValues& scratch);

}  // namespace morvane
