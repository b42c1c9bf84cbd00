#pragma once
// The layer in front of the SVG renderer: it removes what the loader never lets the renderer
// see (text, references to outside files and other documents, embedded images that are compressed
// or too large) and clamps filter settings that only serve to exhaust it. It parses untrusted
// XML, so it runs in the renderer helper, under the helper's limits, never in the studio itself.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace morvane {

// The document re-serialised as UTF-8 XML without:
//  - text elements (no fonts are offered, so text draws nothing),
//  - XInclude elements and every href that points outside the document (only "#..." stays),
//  - every url(...) that points outside the document and every @import: an attribute holding one
//    is left out, and so is the declaration or rule holding one in a style attribute or in
//    <style> text,
//  - images whose href names a file or URL,
//  - embedded (data URL) images whose data starts with the gzip signature, or whose format the
//    codecs recognise with a readable size over 16384 per side or 67,108,864 pixels, or whose
//    format the codecs do not recognise at all (the renderer would read TGA, XPM and the like
//    without any size limit);
// Embedded images that are themselves markup (SVG documents, which the renderer draws on its own)
// are cleaned by the same rules and re-embedded; one nested too deeply or not well-formed is
// left out.
// Filter settings beyond what any real asset needs are clamped (svg_filter_limits.hpp).
// Processing instructions, comments and the document type are dropped. A document that is not
// well-formed XML fails with the parser's text. Running out of memory, in the parser or
// anywhere else, throws std::bad_alloc.
Result<std::string> sanitize_svg(std::span<const std::uint8_t> data);

// True when an embedded image's bytes are left out (gzip data, a recognised format whose header
// gives a size over the limits, or data that is neither a recognised format nor markup).
bool embedded_image_refused(std::span<const std::uint8_t> bytes);

}  // namespace morvane
