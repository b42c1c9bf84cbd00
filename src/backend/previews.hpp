#pragma once
// Previews for the page, which cannot read local files: an image as a data URL, a mesh as the
// base64 text of a GLB file. What a web view cannot show is converted first, through request
// preparation, and the converted result is deleted once read.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/pixel_buffer.hpp"
#include "base/result.hpp"

namespace morvane {

// "data:<mime>;base64,<data>" for png, jpg, jpeg and webp files (probed first) and for svg, tga,
// exr and dds files converted to PNG.
Result<std::string> image_preview_task(std::string_view path);

// The GLB bytes as base64: a .glb file as it is, any other mesh converted by gltfpack.
Result<std::string> mesh_preview_task(std::string_view path);

// The bytes of a regular file (links followed) of at most 256 MiB.
Result<PixelBuffer> read_preview_source(const std::filesystem::path& path);

}  // namespace morvane
