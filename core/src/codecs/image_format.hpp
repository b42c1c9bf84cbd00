#pragma once
// The image formats the codec layer knows: detection by content, then by file extension.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace morvane {

enum class ImageFormat {
  Png,
  Jpeg,
  WebP,
  Tga,
  Dds,
  OpenExr,
  // Recognised, never decoded.
  Gif,
  Bmp,
  Tiff,
  Ico,
  Hdr,
  Pnm,
  Farbfeld,
  Avif,
  Qoi,
  Pcx,
};

// The codecs' name of a format ("Png", "Gif", "OpenExr", ...).
std::string_view format_name(ImageFormat format);

// True for the formats the codecs decode (PNG, JPEG, WebP, TGA, DDS, OpenEXR).
bool is_decoded_format(ImageFormat format);

// The format whose signature starts `head`, if any. TGA has no signature and is never found here.
std::optional<ImageFormat> detect_format_by_content(std::span<const std::uint8_t> head);

// The format named by an extension (without the point), compared without regard to ASCII case.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// The path's extension without its point ("" when it has none).
std::string path_extension(const std::filesystem::path& path);

// Content first, then the extension: "The image format could not be determined" when the path
// has no extension, "The file extension {ext} was not recognized as an image format" when it
// names no format.
Result<ImageFormat> determine_format(std::span<const std::uint8_t> head,
                                     const std::filesystem::path& path);

// "The image format {name} is not supported" for a recognised format that is not decoded.
Failure format_not_supported(ImageFormat format);

}  // namespace morvane
