#!/usr/bin/env bash
# Format conversion against its peers, whole processes in one run:
#   png -> png               morvane-engine convert  vs  VIPS_CONCURRENCY=1 vips copy
#   png -> webp lossy q90    morvane-engine convert  vs  cwebp -mt -q 90
#   png -> webp lossless     morvane-engine convert  vs  cwebp -mt -lossless
# on a 4096 x 4096 RGBA photo-like PNG made here with vips. Prints our time as a ratio to theirs
# against its goal, and the file sizes. cwebp's defaults are the engine's WebP settings (default
# preset, lossy alpha compressed at full quality, lossless effort 75), so both WebP files must be
# the same bytes: a difference is reported, as is a file of ours larger than cwebp's.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup convert "${1:-build}"
require_tools "$engine" vips cwebp hyperfine python3 cmp
make_work
cd "$work"

# A photo-like image: smooth structure at three scales, sensor-like noise, soft transparency.
size=4096
photo_texture $size

request() {  # name, output file, options
  printf '{"tool":"convert","input":"%s/in.png","output":"%s/%s","options":{%s}}' \
    "$work" "$work" "$2" "$3" > "req-$1.json"
}
request png ours.png '"format":"png"'
request lossy ours-lossy.webp '"format":"webp","webp_lossy":true,"quality":0.9'
request lossless ours-lossless.webp '"format":"webp"'

cat in.png > /dev/null
hyperfine --warmup 1 --runs 5 --style none --export-json fast.json \
  -n ours-png "$engine < req-png.json > /dev/null" \
  -n vips-copy "VIPS_CONCURRENCY=1 vips copy in.png theirs.png" \
  -n ours-webp-lossy "$engine < req-lossy.json > /dev/null" \
  -n cwebp-mt-lossy "cwebp -quiet -mt -q 90 in.png -o theirs-lossy.webp" > /dev/null
# Lossless WebP of this image takes tens of seconds a run: three runs each.
hyperfine --runs 3 --style none --export-json lossless.json \
  -n ours-webp-lossless "$engine < req-lossless.json > /dev/null" \
  -n cwebp-mt-lossless "cwebp -quiet -mt -lossless in.png -o theirs-lossless.webp" > /dev/null

echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
show_ratio fast.json ours-png vips-copy 1.0
show_ratio fast.json ours-webp-lossy cwebp-mt-lossy 0.8
show_ratio lossless.json ours-webp-lossless cwebp-mt-lossless 0.9

echo "sizes: ours.png $(stat -c %s ours.png), vips $(stat -c %s theirs.png)"
for kind in lossy lossless; do
  ours=$(stat -c %s "ours-$kind.webp")
  theirs=$(stat -c %s "theirs-$kind.webp")
  verdict="same bytes"
  cmp -s "ours-$kind.webp" "theirs-$kind.webp" || verdict="DIFFERENT BYTES"
  [ "$ours" -le "$theirs" ] || verdict="$verdict, LARGER THAN CWEBP"
  echo "sizes: ours-$kind.webp $ours, cwebp $theirs: $verdict"
done
