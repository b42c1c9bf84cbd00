#!/usr/bin/env bash
# Format conversion against its peers, whole processes in one run:
#   png -> png          morvane-engine convert   vs  VIPS_CONCURRENCY=1 vips copy
#   png -> webp lossless morvane-engine convert  vs  cwebp -lossless
# on a 4096 x 4096 RGBA photo-like PNG made here with vips. Prints our time as a ratio to theirs.
# Argument: the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="$(cd "${1:-build}" && pwd)"
engine="$build_dir/bin/morvane-engine"
for tool in "$engine" vips cwebp hyperfine python3; do
  command -v "$tool" > /dev/null || { echo "convert.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-convert-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A photo-like image: smooth structure at three scales, sensor-like noise, soft transparency.
size=4096
vips perlin p1.v $size $size --cell-size 300 --uchar --seed 1
vips perlin p2.v $size $size --cell-size 170 --uchar --seed 2
vips perlin p3.v $size $size --cell-size 700 --uchar --seed 3
vips gaussnoise n.v $size $size --sigma 6 --mean 0 --seed 4
vips add p1.v n.v r.v && vips cast r.v r8.v uchar
vips add p2.v n.v g.v && vips cast g.v g8.v uchar
vips add p1.v p2.v s.v && vips linear s.v b.v 0.5 10 && vips add b.v n.v bn.v && vips cast bn.v b8.v uchar
vips linear p3.v a.v 4 " -300" && vips cast a.v a8.v uchar
vips bandjoin "r8.v g8.v b8.v a8.v" rgba.v
vips copy rgba.v in.png --interpretation srgb
rm -f ./*.v
echo "input: $(stat -c %s in.png) bytes, ${size} x ${size} RGBA"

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

python3 - times.json <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
def show(ours, theirs, goal):
    ratio = runs[ours] / runs[theirs]
    verdict = "ok" if ratio <= goal else "SLOWER THAN GOAL"
    print(f"{ours}: {runs[ours]:.3f} s, {theirs}: {runs[theirs]:.3f} s, "
          f"ratio {ratio:.2f} (goal <= {goal}) {verdict}")
show("ours-png", "vips-copy", 1.0)
show("ours-webp", "cwebp-lossless", 1.1)
PY
