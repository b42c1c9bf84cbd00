#!/usr/bin/env bash
# Palette quantisation to 256 colours with Floyd-Steinberg dithering, PNG in and PNG out, whole
# processes in one run: morvane-engine quantize (each palette builder) against pngquant 256 at its
# default speed, on a 4096 x 4096 photo-like PNG made here with vips. Prints each time, our time
# as a ratio of pngquant's (below 1 means we are faster), and the PSNR of every result against the
# source over red, green and blue.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup quantize "${1:-build}"
require_tools "$engine" vips pngquant hyperfine python3
make_work
cd "$work"

# A photo-like opaque image: smooth structure at three scales and sensor-like noise.
size=4096
photo_layers $size
vips add p1.v p3.v s.v && vips linear s.v b.v 0.5 10 && vips add b.v n.v bn.v && vips cast bn.v b8.v uchar
vips black a0.v $size $size && vips linear a0.v a.v 1 255 && vips cast a.v a8.v uchar
photo_png $size

for algorithm in wuquant rgbquant neuquant; do
  printf '{"tool":"quantize","input":"%s/in.png","output":"%s/ours-%s.png","options":{"algorithm":"%s","colors":256,"dither":1}}' \
    "$work" "$work" "$algorithm" "$algorithm" > "req-$algorithm.json"
done

hyperfine --warmup 0 --runs 3 --style none --export-json times.json \
  -n wuquant "$engine < req-wuquant.json > /dev/null" \
  -n rgbquant "$engine < req-rgbquant.json > /dev/null" \
  -n neuquant "$engine < req-neuquant.json > /dev/null" \
  -n pngquant "pngquant 256 --force --output theirs.png in.png" > /dev/null

for f in ours-wuquant.png ours-rgbquant.png ours-neuquant.png theirs.png; do
  [ -s "$f" ] || { echo "quantize.sh: $f was not written" >&2; exit 1; }
done

# PSNR over red, green and blue: 10 log10(255² / mean squared difference).
psnr() {
  vips extract_band in.png src3.v 0 --n 3
  vips extract_band "$1" out3.v 0 --n 3
  vips subtract src3.v out3.v d.v
  vips multiply d.v d.v sq.v
  local mse
  mse=$(vips avg sq.v)
  rm -f src3.v out3.v d.v sq.v
  python3 -c "import math,sys; m=float(sys.argv[1]); print('inf' if m == 0 else f'{10*math.log10(255*255/m):.2f}')" "$mse"
}
declare -A db
for name in wuquant rgbquant neuquant; do db[$name]=$(psnr "ours-$name.png"); done
db[pngquant]=$(psnr theirs.png)

python3 - times.json "${db[wuquant]}" "${db[rgbquant]}" "${db[neuquant]}" "${db[pngquant]}" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
db = dict(zip(["wuquant", "rgbquant", "neuquant", "pngquant"], sys.argv[2:]))
peer = runs["pngquant"]
print(f"pngquant 256: {peer:.3f} s, PSNR {db['pngquant']} dB")
for name in ("wuquant", "rgbquant", "neuquant"):
    ratio = runs[name] / peer
    verdict = "ok" if ratio <= 1.0 else "SLOWER THAN GOAL"
    print(f"  {name:<9} {runs[name]:.3f} s   ours/pngquant = {ratio:.2f} (goal <= 1.0) {verdict}"
          f"   PSNR {db[name]} dB")
PY
