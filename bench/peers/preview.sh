#!/usr/bin/env bash
# Image previews against their peers, whole processes in the same run (hyperfine, medians):
#   - a 4096 x 4096 PNG sent as it is: `morvane-engine invoke image_preview` against
#     `cat file | base64` (goal: at most 1.5 x);
#   - the same picture as a TGA, converted for the preview: against the engine's own convert of
#     that file to PNG (goal: at most 1.2 x);
#   - a 200k-triangle OBJ through mesh_preview: against the same gltfpack run alone.
# Argument: the build folder. Fixtures are made once with ImageMagick and kept in the build folder.
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup preview "${1:-build}"
require_tools "$engine" hyperfine convert python3
fixtures="$build_dir/bench-fixtures/preview"
make_work

mkdir -p "$fixtures"
png="$fixtures/noise-4096.png"
tga="$fixtures/noise-4096.tga"
# Noise: the largest PNG a 4096 x 4096 picture gives, so reading and encoding dominate.
[ -f "$png" ] || convert -size 4096x4096 xc: +noise Random "PNG32:$png"
[ -f "$tga" ] || convert "$png" "$tga"
obj="$fixtures/grid-200k.obj"
# A 317 x 317 vertex grid: 200,000 triangles with a little relief.
[ -f "$obj" ] || python3 - "$obj" <<'PY'
import math, sys
n = 317
with open(sys.argv[1], "w") as f:
    for y in range(n):
        for x in range(n):
            f.write(f"v {x} {y} {math.sin(x * 0.1) * math.cos(y * 0.1):.4f}\n")
    for y in range(n - 1):
        for x in range(n - 1):
            a = y * n + x + 1
            f.write(f"f {a} {a + 1} {a + n}\nf {a + 1} {a + n + 1} {a + n}\n")
PY

export LOCALAPPDATA="$work/local"
printf '{"path":"%s"}' "$png" > "$work/png-args.json"
printf '{"path":"%s"}' "$tga" > "$work/tga-args.json"
printf '{"path":"%s"}' "$obj" > "$work/obj-args.json"
printf '{"tool":"convert","input":"%s","output":"%s/converted.png","options":{"format":"png"}}' \
  "$tga" "$work" > "$work/convert.json"

# Both previews must answer before they are timed.
for args in png-args tga-args; do
  head -c 40 < <("$engine" invoke image_preview < "$work/$args.json") | grep -q '^{"ok":true' ||
    { echo "preview.sh: image_preview failed on $args"; exit 1; }
done
head -c 40 < <("$engine" invoke mesh_preview < "$work/obj-args.json") | grep -q '^{"ok":true' ||
  { echo "preview.sh: mesh_preview failed (is gltfpack in $build_dir/bin/resources?)"; exit 1; }

median_ratio() {  # $1: hyperfine JSON; prints both medians and the ratio of the first to the second
  python3 - "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = r[0]["median"], r[1]["median"]
print(f"  wall median: ours {a * 1000:.1f} ms, peer {b * 1000:.1f} ms, ratio {a / b:.2f}")
print(f"  difference:  {(a - b) * 1000:+.1f} ms")
# Processor time (user + system, means) as well: on a busy machine the wall time of a command
# that hands work between threads also counts the waits for a free processor.
ca = r[0]["user"] + r[0]["system"]
cb = r[1]["user"] + r[1]["system"]
print(f"  cpu time:    ours {ca * 1000:.1f} ms, peer {cb * 1000:.1f} ms, ratio {ca / cb:.2f}")
PY
}

echo "image_preview of a 4096 x 4096 PNG ($(stat -c %s "$png") bytes) vs cat | base64 (goal <= 1.5)"
hyperfine --style none -w 2 -r 15 --export-json "$work/png.json" \
  -n preview "$engine invoke image_preview < $work/png-args.json" \
  -n "cat|base64" "cat $png | base64" > /dev/null
median_ratio "$work/png.json"

echo "image_preview of the same picture as TGA vs the engine's convert to PNG (goal <= 1.2)"
hyperfine --style none -w 1 -r 5 --export-json "$work/tga.json" \
  -n preview "$engine invoke image_preview < $work/tga-args.json" \
  -n convert "$engine < $work/convert.json" > /dev/null
median_ratio "$work/tga.json"

gltfpack="$build_dir/bin/resources/meshoptimizer/gltfpack"
echo "mesh_preview of a 200k-triangle OBJ vs the same gltfpack run alone (our runner, the read and"
echo "the base64 of the GLB are the difference)"
hyperfine --style none -w 1 -r 10 --export-json "$work/obj.json" \
  -n preview "$engine invoke mesh_preview < $work/obj-args.json" \
  -n gltfpack "$gltfpack -i $obj -o $work/alone.glb -kn -km" > /dev/null
median_ratio "$work/obj.json"
