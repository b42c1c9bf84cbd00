#pragma once
// The engine's fixed limits (and the back end's preview limit, kept here with the rest).

#include <cstdint>

namespace morvane::limits {

inline constexpr std::uint64_t MAX_INPUT_BYTES = 134'217'728;     // an input image file
inline constexpr std::uint64_t MAX_DECODE_ALLOC = 536'870'912;    // decoder allocations
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;            // each side of any image
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 67'108'864;     // width x height of any image
inline constexpr std::uint32_t MAX_WEBP_SIDE = 16383;             // each side of a WebP output
inline constexpr std::uint64_t MAX_MESH_BYTES = 268'435'456;      // mesh input and output
inline constexpr std::uint64_t MAX_MATERIAL_PIXELS = 16'777'216;  // material-map input
inline constexpr std::uint32_t RIP_OUTPUT_MIN_SIDE = 2;
inline constexpr std::uint32_t RIP_OUTPUT_MAX_SIDE = 4096;
inline constexpr std::uint32_t SEAMLESS_MIN_SIDE = 8;
inline constexpr std::uint64_t MAX_PREVIEW_BYTES = 268'435'456;  // a file read for a preview

}  // namespace morvane::limits
