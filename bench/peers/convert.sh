#!/usr/bin/env bash
# Format conversion against its peers, whole processes in one run:
#   png -> png          morvane-engine convert   vs  VIPS_CONCURRENCY=1 vips copy
#   png -> webp lossless morvane-engine convert  vs  cwebp -lossless
# on a 4096 x 4096 RGBA photo-like PNG made here with vips. Prints our time as a ratio to theirs.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup convert "${1:-build}"
require_tools "$engine" vips cwebp hyperfine python3
make_work
cd "$work"

# A photo-like image: smooth structure at three scales, sensor-like noise, soft transparency.
size=4096
photo_texture $size

request() {  # format output
  printf '{"tool":"convert","input":"%s/in.png","output":"%s","options":{"format":"%s"}}' \
    "$work" "$2" "$1" > "req-$1.json"
}
request png "$work/ours.png"
request webp "$work/ours.webp"

# Lossless WebP of this image takes tens of seconds a run: three runs each, the input already in
# the page cache from the requests' first reads.
cat in.png > /dev/null
hyperfine --runs 3 --export-json times.json \
  -n ours-png "$engine < req-png.json > /dev/null" \
  -n vips-copy "VIPS_CONCURRENCY=1 vips copy in.png theirs.png" \
  -n ours-webp "$engine < req-webp.json > /dev/null" \
  -n cwebp-lossless "cwebp -quiet -lossless in.png -o theirs.webp"

echo "sizes: ours.png $(stat -c %s ours.png), vips $(stat -c %s theirs.png);" \
  "ours.webp $(stat -c %s ours.webp), cwebp $(stat -c %s theirs.webp)"

show_ratio times.json ours-png vips-copy 1.0
show_ratio times.json ours-webp cwebp-lossless 1.1
