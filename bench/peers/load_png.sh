#!/usr/bin/env bash
# PNG decoding against its peer, whole processes in one run:
#   morvane-engine inspect (load the image, read the raw bytes, answer)  vs  vips avg
# on a 4096 x 4096 RGBA photo-like PNG made here with vips. Prints our time as a ratio to theirs.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup load_png "${1:-build}"
require_tools "$engine" vips hyperfine python3
make_work
cd "$work"

size=4096
photo_layers $size
vips linear p1.v b.v 0.5 40 && vips cast b.v b8.v uchar
vips linear p2.v a.v 4 " -300" && vips cast a.v a8.v uchar
photo_png $size

printf '{"tool":"inspect","input":"%s/in.png"}' "$work" > req.json
"$engine" < req.json

hyperfine --warmup 1 --runs 7 --export-json times.json \
  -n ours-inspect "$engine < req.json > /dev/null" \
  -n vips-avg "vips avg in.png > /dev/null"

show_ratio times.json ours-inspect vips-avg 1.0
