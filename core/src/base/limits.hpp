#pragma once
// The engine's fixed limits, each beside the message that refuses what goes over it.

#include <cstdint>

namespace morvane::limits {

// An input image file.
inline constexpr std::uint64_t kMaxInputBytes = 134'217'728;
inline constexpr char kInputTooLarge[] = "Input exceeds 128 MiB";

// Decoder allocations; the message also answers any allocation that failed.
inline constexpr std::uint64_t kMaxDecodeAlloc = 536'870'912;
inline constexpr char kMemoryExceeded[] = "Memory limit exceeded";

// Each side, and width x height, of any image. A decoder that meets a side over its own side
// limit refuses with kDecodeSideExceeded.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 67'108'864;
inline constexpr char kImageTooLarge[] = "Image dimensions exceed safety limits";
inline constexpr char kDecodeSideExceeded[] = "Image size exceeds limit";

// Each side of a WebP output.
inline constexpr std::uint32_t kMaxWebpSide = 16383;
inline constexpr char kWebpTooLarge[] = "WebP output is limited to 16383 pixels per side";

// Mesh input and output.
inline constexpr std::uint64_t kMaxMeshBytes = 268'435'456;
inline constexpr char kMeshInputTooLarge[] = "Mesh input exceeds 256 MiB";
inline constexpr char kMeshOutputTooLarge[] = "Mesh output exceeds 256 MiB";

// Material-map input.
inline constexpr std::uint64_t kMaxMaterialPixels = 16'777'216;
inline constexpr char kMaterialTooLarge[] = "Material maps limited to 16 megapixels";

// Each side of a texture rip's output.
inline constexpr std::uint32_t kRipOutputMinSide = 2;
inline constexpr std::uint32_t kRipOutputMaxSide = 4096;
inline constexpr char kRipOutputOutOfRange[] = "Output size must be 2\u20134096 pixels per axis";

// Each side of a seamless tile's source.
inline constexpr std::uint32_t kSeamlessMinSide = 8;
inline constexpr char kSeamlessTooSmall[] = "Image must be at least 8 \u00d7 8 pixels";

}  // namespace morvane::limits
