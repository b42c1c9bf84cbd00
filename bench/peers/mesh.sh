#!/usr/bin/env bash
# The mesh runner against gltfpack alone, whole processes in one run, on the 200,000-triangle OBJ
# grid of the 3D view's benchmark: `morvane-engine` answering a "mesh-optimize" request (the
# reference check, gltfpack confined with the same arguments, the result's checks and its move into
# place) against the same gltfpack with those arguments (-i, -o, -kn, -km). Each run starts with
# both outputs removed, in interleaved rounds. Prints the engine's time over gltfpack's against the goal of 10 ms, and
# the engine's own start-up (an empty request) that the whole-command figure includes; the runner
# alone, in a resident process as the window uses it, is bench_mesh_preview's figure.
# Argument: the build folder (default build).
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup mesh "${1:-build}"
gltfpack="$build_dir/bin/resources/meshoptimizer/gltfpack"
require_tools "$engine" "$gltfpack" node python3
root="$(pwd)"
make_work
cd "$work"

node --input-type=module - "$root/e2e/fixtures.mjs" "$work/grid.obj" <<'JS'
import { writeFileSync } from 'node:fs';
const [fixtures, out] = process.argv.slice(2);
const { gridMesh, objText } = await import(fixtures);
writeFileSync(out, objText(gridMesh()));
JS
printf '{"tool":"mesh-optimize","input":"%s/grid.obj","output":"%s/ours.glb","options":{"simplify_ratio":1.0}}' \
  "$work" "$work" > request.json
echo '{}' > empty.json
"$engine" --mesh-optimizer "$gltfpack" < request.json | grep -q '"ok":true' ||
  { echo "mesh: the engine refused the request"; exit 1; }

# Interleaved rounds (gltfpack, the engine, the engine's start-up, in turn), so that the machine's
# load falls on each alike; each figure is the median over the rounds, and the overheads are the
# medians of the differences within a round.
python3 - "$work" "$gltfpack" "$engine" <<'PY'
import os, statistics, subprocess, sys, time
work, gltfpack, engine = sys.argv[1:]
def timed(argv, stdin):
    for out in ("ours.glb", "theirs.glb"):
        try:
            os.remove(os.path.join(work, out))
        except FileNotFoundError:
            pass
    with open(os.path.join(work, stdin)) as given:
        start = time.perf_counter()
        subprocess.run(argv, stdin=given, stdout=subprocess.DEVNULL, check=True)
        return (time.perf_counter() - start) * 1000
roads = {
    "gltfpack": ([gltfpack, "-i", f"{work}/grid.obj", "-o", f"{work}/theirs.glb", "-kn", "-km"],
                 "empty.json"),
    "engine": ([engine, "--mesh-optimizer", gltfpack], "request.json"),
    "start": ([engine, "--mesh-optimizer", gltfpack], "empty.json"),
}
times = {name: [] for name in roads}
for round in range(33):
    for name, (argv, stdin) in roads.items():
        t = timed(argv, stdin)
        if round >= 3:  # warm-up rounds
            times[name].append(t)
med = {name: statistics.median(t) for name, t in times.items()}
over = statistics.median(e - g for e, g in zip(times["engine"], times["gltfpack"]))
verdict = "ok" if over <= 10 else "OVER GOAL"
with open("/proc/loadavg") as load:
    print("load average while measuring: " + " ".join(load.read().split()[:3]))
print(f"200k-triangle OBJ, 30 interleaved rounds: engine {med['engine']:.1f} ms, gltfpack "
      f"{med['gltfpack']:.1f} ms, over {over:.1f} ms (goal <= 10 ms) {verdict}; of it the "
      f"engine's start-up (an empty request) {med['start']:.1f} ms")
PY
