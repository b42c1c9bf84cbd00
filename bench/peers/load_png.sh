#!/usr/bin/env bash
# PNG decoding against its peer, whole processes in one run:
#   morvane-engine inspect (load the image, read the raw bytes, answer)  vs  vips avg
# on a 4096 x 4096 RGBA photo-like PNG made here with vips. Prints our time as a ratio to theirs.
# Argument: the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="$(cd "${1:-build}" && pwd)"
engine="$build_dir/bin/morvane-engine"
for tool in "$engine" vips hyperfine python3; do
  command -v "$tool" > /dev/null || { echo "load_png.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-load-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

size=4096
vips perlin p1.v $size $size --cell-size 300 --uchar --seed 1
vips perlin p2.v $size $size --cell-size 170 --uchar --seed 2
vips gaussnoise n.v $size $size --sigma 6 --mean 0 --seed 4
vips add p1.v n.v r.v && vips cast r.v r8.v uchar
vips add p2.v n.v g.v && vips cast g.v g8.v uchar
vips linear p1.v b.v 0.5 40 && vips cast b.v b8.v uchar
vips linear p2.v a.v 4 " -300" && vips cast a.v a8.v uchar
vips bandjoin "r8.v g8.v b8.v a8.v" rgba.v
vips copy rgba.v in.png --interpretation srgb
rm -f ./*.v
echo "input: $(stat -c %s in.png) bytes, ${size} x ${size} RGBA"

printf '{"tool":"inspect","input":"%s/in.png"}' "$work" > req.json
"$engine" < req.json

hyperfine --warmup 1 --runs 7 --export-json times.json \
  -n ours-inspect "$engine < req.json > /dev/null" \
  -n vips-avg "vips avg in.png > /dev/null"

python3 - times.json <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = runs["ours-inspect"] / runs["vips-avg"]
verdict = "ok" if ratio <= 1.0 else "SLOWER THAN GOAL"
print(f"ours-inspect: {runs['ours-inspect']:.3f} s, vips-avg: {runs['vips-avg']:.3f} s, "
      f"ratio {ratio:.2f} (goal <= 1.0) {verdict}")
PY
