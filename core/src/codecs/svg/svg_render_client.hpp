#pragma once
// Rendering an SVG document in the renderer helper (morvane-svg-renderer): one helper per
// document, confined to an address-space limit, a processor-time limit and a deadline, which
// cleans the document and renders it. This process sends the file's bytes as they are and never
// parses them. The helper's answer is checked as it arrives; a crash, a broken limit, the
// deadline or a malformed answer becomes a Message starting "Failed to decode SVG: ", and the
// caller's process goes on.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/confined_process.hpp"
#include "base/result.hpp"
#include "image/rgba8_image.hpp"

namespace morvane {

struct SvgRenderer {
  std::filesystem::path program;
  ConfinedLimits limits;
};

// The helper beside the running executable, with 1 GiB of address space (the document and its
// cleaning, the decoders' 512 MiB and room for the renderer), 60 seconds of processor time and a
// 30-second deadline. Builds with a sanitizer that reserves huge shadow mappings leave the
// address space unlimited.
SvgRenderer default_svg_renderer();

// Cleans and renders `document` (the SVG file's bytes, at most 128 MiB) with `renderer`. The
// helper's refusals of the document come back unchanged (the parser's or the renderer's error,
// "Image dimensions exceed safety limits", "SVG allocation failed").
Result<Rgba8Image> render_svg_confined(std::span<const std::uint8_t> document,
                                       const SvgRenderer& renderer);

}  // namespace morvane
