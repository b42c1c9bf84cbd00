#!/usr/bin/env bash
# The 3D view of a 200,000-triangle mesh on the real window: time from dropping the mesh on the
# mesh tool to its first drawn frame, split into mesh_preview (the back end's read or conversion
# and the bridge), base64 decode, the GLB check and the glTF loader. An OBJ (converted by the back
# end) and a GLB (sent as it is), median of 5 runs each under Xvfb. Argument: the build folder.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
binary="$build_dir/bin/morvane-automation"
[ -x "$binary" ] || { echo "preview3d: $binary is missing"; exit 1; }
for tool in Xvfb WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "preview3d: $tool is not installed"; exit 1; }
done

work="$(mktemp -d -t morvane-bench.XXXXXX)"
source "$here/lib/window.sh"
start_window "$work"
mkdir -p "$work/meshes"


WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" MESH_DIR="$work/meshes" \
  node "$here/preview3d.mjs"
