#!/usr/bin/env bash
# JPEG from PNG against vips, whole processes in one run:
#   morvane-engine convert to jpg, quality 0.9   vs  vips jpegsave --Q 90 (vips' own threads)
# on the 4096 x 4096 RGBA photo-like PNG of the conversion benchmarks, written by vips. Most of
# the time is reading the PNG. Prints our time as a ratio to theirs.
# Arguments: the build folder (default build); optionally a second build folder ("before"), run
# in the same hyperfine run, whose time is shown as a ratio too and whose JPEG must be the same
# bytes as ours.
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup jpeg_from_png "${1:-build}"
require_tools "$engine" vips hyperfine python3 cmp
make_work
cd "$work"

photo_texture 4096

printf '{"tool":"convert","input":"%s/in.png","output":"%s/ours.jpg","options":{"format":"jpg","quality":0.9}}' \
  "$work" "$work" > req.json

before=()
if [ -n "${2:-}" ]; then
  before_engine="$(cd "$2" && pwd)/bin/morvane-engine"
  require_tools "$before_engine"
  sed 's/ours\.jpg/before.jpg/' req.json > req-before.json
  before=(-n before-jpg "$before_engine < req-before.json > /dev/null")
fi

cat in.png > /dev/null
hyperfine --warmup 1 --runs 7 --export-json times.json \
  -n ours-jpg "$engine < req.json > /dev/null" \
  -n vips-jpegsave "vips jpegsave in.png theirs.jpg --Q 90" \
  "${before[@]}"

echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sizes: ours.jpg $(stat -c %s ours.jpg), vips $(stat -c %s theirs.jpg)"
show_ratio times.json ours-jpg vips-jpegsave 0.8
if [ -n "${2:-}" ]; then
  show_ratio times.json before-jpg vips-jpegsave 0.8
  cmp -s ours.jpg before.jpg && echo "ours.jpg and before.jpg: same bytes" ||
    echo "ours.jpg and before.jpg: DIFFERENT BYTES"
fi
