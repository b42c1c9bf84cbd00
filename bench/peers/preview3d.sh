#!/usr/bin/env bash
# The 3D view of a 200,000-triangle mesh on the real window: time from dropping the mesh on the
# mesh tool to its first drawn frame, split into mesh_preview (the back end's read or conversion
# and the bridge), base64 decode, the GLB check and the glTF loader. An OBJ (converted by the back
# end) and a GLB (sent as it is), median of 5 runs each under Xvfb. Argument: the build folder.
set -uo pipefail
# shellcheck source=lib/window.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/window.sh"
window_bench preview3d "${1:-build}"
mkdir -p "$work/meshes"

WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" MESH_DIR="$work/meshes" \
  node "$here/preview3d.mjs"
