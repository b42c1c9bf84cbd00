#pragma once
// The names a mesh input gives for other files, read from its own text without touching the file
// system: the URIs of a glTF's buffers and images (a GLB's JSON chunk included), the material
// libraries of an OBJ and the texture files of an MTL. Where readers split a statement
// differently, every reading is handed on, so that a check of all of them holds whichever reader
// opens the files.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace morvane {

// Receives each name as written (JSON escapes decoded); returning false stops the scan.
using NameSink = std::function<bool(std::string_view name)>;

// A GLB (by its magic "glTF") or glTF JSON: every "uri" of an element of the top-level "buffers"
// and "images" arrays. The JSON is read as far as its first NUL byte, as the glTF reader does.
// Fails when the document cannot be read: "Mesh input is not a valid GLB" (a JSON chunk that
// overruns the file) or "Mesh input is not valid glTF JSON (byte N)".
Status scan_gltf_uris(std::span<const std::uint8_t> file, const NameSink& sink);

// An OBJ's "mtllib" statements. Each gives its rest of line (trimmed, and cut at the first tab
// or carriage return, as older readers do) and each of its words (some readers take several
// files). False when the sink stopped the scan.
bool scan_obj_libraries(std::string_view text, const NameSink& sink);

// An MTL's texture statements ("map_..." of any kind, "bump", "disp", "decal", "refl", "norm"),
// read like "mtllib": the rest of line and each word, so the file name after any options is among
// them. False when the sink stopped the scan.
bool scan_mtl_textures(std::string_view text, const NameSink& sink);

// A URI with each "%" and two hexadecimal digits replaced by that byte (other "%" signs stay).
std::string percent_decoded(std::string_view uri);

}  // namespace morvane
