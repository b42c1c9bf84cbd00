#!/usr/bin/env bash
# The image tools whose time is mostly PNG writing, each paired with its peer in one run, whole
# processes on a 4096 x 4096 photo-like RGBA PNG made here with vips:
#   convert png -> png    vs  VIPS_CONCURRENCY=1 vips copy                      goal <= 0.5
#   scale-pot 0.732       vs  VIPS_CONCURRENCY=1 vips resize 0.732 (Lanczos3)   goal <= 1.0
#   normal-map            vs  vips copy                                         goal <= 1.0
#   color-adjust          vs  vips copy                                         goal <= 1.0
#   material-maps (7 PNG) vs  vips copy                                         goal <= 6 s
# Prints each pair's medians and ratio, and the output sizes.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup png_tools "${1:-build}"
require_tools "$engine" vips hyperfine python3
make_work
cd "$work"

size=4096
photo_texture $size

request() {  # name tool options
  printf '{"tool":"%s","input":"%s/in.png","output":"%s/ours-%s.png","output_dir":"%s/maps","options":%s}' \
    "$2" "$work" "$work" "$1" "$work" "$3" > "req-$1.json"
}
request convert convert '{"format":"png"}'
request scale scale-pot '{"factor":0.732}'
request normal normal-map '{}'
request color color-adjust '{"brightness":0.1,"contrast":1.2,"saturation":1.1}'
request maps material-maps '{}'

cat in.png > /dev/null
vips_copy="VIPS_CONCURRENCY=1 vips copy in.png vips-copy.png"
hyperfine --warmup 1 --runs 5 --style none --export-json times.json \
  -n ours-convert "$engine < req-convert.json > /dev/null" \
  -n ours-scale-pot "$engine < req-scale.json > /dev/null" \
  -n ours-normal-map "$engine < req-normal.json > /dev/null" \
  -n ours-color-adjust "$engine < req-color.json > /dev/null" \
  -n ours-material-maps "$engine < req-maps.json > /dev/null" \
  -n vips-copy "$vips_copy" \
  -n vips-resize "VIPS_CONCURRENCY=1 vips resize in.png vips-resize.png 0.732 --kernel lanczos3" \
  > /dev/null

show_ratio times.json ours-convert vips-copy 0.5
show_ratio times.json ours-scale-pot vips-resize 1.0
show_ratio times.json ours-normal-map vips-copy 1.0
show_ratio times.json ours-color-adjust vips-copy 1.0
python3 - times.json <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
t, peer = runs["ours-material-maps"], runs["vips-copy"]
print(f"ours-material-maps: {t:.3f} s, vips-copy: {peer:.3f} s, ratio {t / peer:.2f}; "
      f"goal <= 6 s {'ok' if t <= 6 else 'SLOWER THAN GOAL'}")
PY

echo "sizes (bytes): input $(stat -c %s in.png)"
echo "  convert: ours $(stat -c %s ours-convert.png), vips copy $(stat -c %s vips-copy.png)"
echo "  scale-pot: ours $(stat -c %s ours-scale.png), vips resize $(stat -c %s vips-resize.png)"
echo "  normal-map: ours $(stat -c %s ours-normal.png); color-adjust: ours $(stat -c %s ours-color.png)"
for f in maps/*.png; do echo "  $(basename "$f"): $(stat -c %s "$f")"; done
