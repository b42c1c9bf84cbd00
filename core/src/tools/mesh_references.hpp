#pragma once
// The guard that keeps a mesh input to its own files. gltfpack opens whatever a mesh names (a
// glTF's buffers and images, an OBJ's material libraries and their textures) and embeds it in the
// GLB it writes; before it starts, every such name must stay inside the input's folder.

#include <filesystem>

#include "base/result.hpp"

namespace morvane {

// Looks at the input as gltfpack reads it (by the extension after the last point of the path:
// ".obj", ".gltf" or ".glb" in any letter case; other inputs gltfpack refuses itself). Each name
// is resolved the way the readers do (against the input path up to its last "/" or "\", with a
// "\" kept or taken as a separator, a URI both as written and percent-decoded, a name cut at a NUL
// byte) and must then lie inside the input's folder once links are followed, and be a regular
// file when it exists. "data:" URIs are inline and pass. Refusals name the reference:
//   "Mesh input refers to a file outside its folder: \"...\"" (absolute, leaving the folder by
//     ".." or a link, or not resolvable),
//   "Mesh input refers to a non-local resource: \"...\"" (a URI scheme other than "data:"),
//   "Mesh input refers to something other than a regular file: \"...\"";
// and the input itself must be readable: a glTF that cannot be parsed, more than 65,536 names, or
// material libraries over 256 MiB in all are refused as well.
Status check_mesh_references(const std::filesystem::path& input);

}  // namespace morvane
