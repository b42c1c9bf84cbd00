#!/usr/bin/env bash
# Lanczos3 resampling alone, raw pixels in and out, against vips (its own .v raw format, one
# thread) and ImageMagick (raw RGBA, one thread), in the same run. Prints each peer's median and
# our time as a ratio of it (below 1 means we are faster).
# Argument: the build directory (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup resize "${1:-build}"
ours="$build_dir/bin/bench_resize"
require_tools "$ours" hyperfine python3
magick=/usr/bin/convert
[ -x "$magick" ] || magick=$(command -v convert || true)

make_work

make_input() {  # side, name: raw RGBA noise plus the same pixels in vips' .v format
  head -c $(($1 * $1 * 4)) /dev/urandom > "$work/$2.rgba"
  if command -v vips > /dev/null; then
    vips rawload "$work/$2.rgba" "$work/$2.v" "$1" "$1" 4
  fi
}
make_input 4096 big
make_input 2048 small

# name, ours, then peer label/command pairs
compare() {
  local name=$1 ours_cmd=$2
  shift 2
  local args=(--warmup 1 --runs 5 --style none --export-json "$work/$name.json" -n ours "$ours_cmd")
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  hyperfine "${args[@]}" > /dev/null
  python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours = runs.pop("ours")
print(f"{sys.argv[2]}: ours {ours:.3f} s")
for peer, t in runs.items():
    print(f"  {peer:<12} {t:.3f} s   ours/peer = {ours / t:.2f}")
PY
}

peers_down=()
peers_up=()
if command -v vips > /dev/null; then
  peers_down+=(vips "VIPS_CONCURRENCY=1 vips resize $work/big.v $work/vips_out.v 0.732421875 --kernel lanczos3")
  peers_up+=(vips "VIPS_CONCURRENCY=1 vips resize $work/small.v $work/vips_up.v 2 --kernel lanczos3")
fi
if [ -n "$magick" ]; then
  peers_down+=(imagemagick "$magick -limit thread 1 -size 4096x4096 -depth 8 rgba:$work/big.rgba -filter Lanczos -resize 3000x3000! rgba:$work/im_out.rgba")
  peers_up+=(imagemagick "$magick -limit thread 1 -size 2048x2048 -depth 8 rgba:$work/small.rgba -filter Lanczos -resize 4096x4096! rgba:$work/im_up.rgba")
fi

compare "Lanczos3 4096x4096 -> 3000x3000" \
  "$ours --raw $work/big.rgba 4096 4096 $work/ours_out.rgba 3000 3000" "${peers_down[@]}"
compare "Lanczos3 2048x2048 -> 4096x4096" \
  "$ours --raw $work/small.rgba 2048 2048 $work/ours_up.rgba 4096 4096" "${peers_up[@]}"
