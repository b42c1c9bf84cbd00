# shellcheck shell=bash
# Shared by the peer comparison scripts in bench/peers/: sourced, never run on its own. The
# variables these functions set (build_dir, engine, work) are for the scripts.
# shellcheck disable=SC2034

# peer_setup NAME [BUILD]: moves to the repository root and sets build_dir (BUILD, default
# "build", made absolute) and engine (the engine binary in it). NAME prefixes every complaint.
peer_setup() {
  peer_name=$1
  cd "$(dirname "${BASH_SOURCE[0]}")/../../.." || exit 1
  build_dir="$(cd "${2:-build}" && pwd)"
  engine="$build_dir/bin/morvane-engine"
}

# require_tools TOOL...: each must be an executable path or a command on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$peer_name: $tool is missing" >&2; exit 1; }
  done
}

# make_work: a fresh folder in $work, removed when the script exits.
make_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-$peer_name-bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
}

# photo_layers SIZE: in the current folder, the layers of a SIZE x SIZE photo-like picture:
# structure at three scales (p1.v, p2.v, p3.v: perlin noise with cells of 300, 170 and 700),
# sensor-like noise (n.v), and the red and green bands r8.v = p1 + n and g8.v = p2 + n.
# The caller makes b8.v and a8.v from them, then calls photo_png.
photo_layers() {
  local size=$1
  vips perlin p1.v "$size" "$size" --cell-size 300 --uchar --seed 1
  vips perlin p2.v "$size" "$size" --cell-size 170 --uchar --seed 2
  vips perlin p3.v "$size" "$size" --cell-size 700 --uchar --seed 3
  vips gaussnoise n.v "$size" "$size" --sigma 6 --mean 0 --seed 4
  vips add p1.v n.v r.v && vips cast r.v r8.v uchar
  vips add p2.v n.v g.v && vips cast g.v g8.v uchar
}

# photo_png SIZE: joins r8.v, g8.v, b8.v and a8.v into in.png, removes the layers and says what
# was made.
photo_png() {
  vips bandjoin "r8.v g8.v b8.v a8.v" rgba.v
  vips copy rgba.v in.png --interpretation srgb
  rm -f ./*.v
  echo "input: $(stat -c %s in.png) bytes, $1 x $1 RGBA"
}

# photo_texture SIZE: in.png, the photo-like texture of the conversion benchmarks: the layers of
# photo_layers, a blue band from two scales of structure and the noise, and soft transparency.
photo_texture() {
  photo_layers "$1"
  vips add p1.v p2.v s.v && vips linear s.v b.v 0.5 10 && vips add b.v n.v bn.v && vips cast bn.v b8.v uchar
  vips linear p3.v a.v 4 " -300" && vips cast a.v a8.v uchar
  photo_png "$1"
}

# show_ratio TIMES OURS THEIRS GOAL: from hyperfine's JSON export, both medians and ours as a
# ratio of theirs against the goal.
show_ratio() {
  python3 - "$@" <<'PY'
import json, sys
times, ours, theirs, goal = sys.argv[1:]
runs = {r["command"]: r["median"] for r in json.load(open(times))["results"]}
ratio = runs[ours] / runs[theirs]
verdict = "ok" if ratio <= float(goal) else "SLOWER THAN GOAL"
print(f"{ours}: {runs[ours]:.3f} s, {theirs}: {runs[theirs]:.3f} s, "
      f"ratio {ratio:.2f} (goal <= {goal}) {verdict}")
PY
}
