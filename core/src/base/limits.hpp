#pragma once
// The engine's fixed limits, each beside the message that refuses what goes over it.

#include <cstdint>

namespace morvane::limits {

// An input image file.
inline constexpr std::uint64_t MAX_INPUT_BYTES = 134'217'728;
inline constexpr char INPUT_TOO_LARGE[] = "Input exceeds 128 MiB";

// Decoder allocations; the message also answers any allocation that failed.
inline constexpr std::uint64_t MAX_DECODE_ALLOC = 536'870'912;
inline constexpr char MEMORY_EXCEEDED[] = "Memory limit exceeded";

// Each side, and width x height, of any image. A decoder that meets a side over its own side
// limit refuses with DECODE_SIDE_EXCEEDED.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 67'108'864;
inline constexpr char IMAGE_TOO_LARGE[] = "Image dimensions exceed safety limits";
inline constexpr char DECODE_SIDE_EXCEEDED[] = "Image size exceeds limit";

// Each side of a WebP output.
inline constexpr std::uint32_t MAX_WEBP_SIDE = 16383;
inline constexpr char WEBP_TOO_LARGE[] = "WebP output is limited to 16383 pixels per side";

// Mesh input and output.
inline constexpr std::uint64_t MAX_MESH_BYTES = 268'435'456;
inline constexpr char MESH_INPUT_TOO_LARGE[] = "Mesh input exceeds 256 MiB";
inline constexpr char MESH_OUTPUT_TOO_LARGE[] = "Mesh output exceeds 256 MiB";

// Material-map input.
inline constexpr std::uint64_t MAX_MATERIAL_PIXELS = 16'777'216;
inline constexpr char MATERIAL_TOO_LARGE[] = "Material maps limited to 16 megapixels";

// Each side of a texture rip's output.
inline constexpr std::uint32_t RIP_OUTPUT_MIN_SIDE = 2;
inline constexpr std::uint32_t RIP_OUTPUT_MAX_SIDE = 4096;
inline constexpr char RIP_OUTPUT_OUT_OF_RANGE[] = "Output size must be 2\u20134096 pixels per axis";

// Each side of a seamless tile's source.
inline constexpr std::uint32_t SEAMLESS_MIN_SIDE = 8;
inline constexpr char SEAMLESS_TOO_SMALL[] = "Image must be at least 8 \u00d7 8 pixels";

}  // namespace morvane::limits
