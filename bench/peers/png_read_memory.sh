#!/usr/bin/env bash
# Peak memory (VmHWM, as GNU time's maximum resident set size) of reading a PNG written by our
# own writer, whole processes on a 4096 x 4096 photo-like RGBA image made here with vips, then
# passed through color-adjust so that our writer wrote it:
#   morvane-engine inspect       (the image decoded, nothing written)
#   morvane-engine color-adjust  (decoded, adjusted in place, written again)
# With a second build folder, both builds run in the same pass, interleaved, and the second is
# reported as "before" beside the first.
# Arguments: the build folder (default build), optionally a build folder to compare against.
set -euo pipefail
# shellcheck source=lib/common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/common.sh"
peer_setup png_read_memory "${1:-build}"
engines=("$engine")
names=(ours)
if [ $# -ge 2 ]; then
  engines+=("$(cd "$2" && pwd)/bin/morvane-engine")
  names+=(before)
fi
require_tools "${engines[@]}" vips python3 /usr/bin/time
make_work
cd "$work"

size=4096
photo_texture $size
printf '{"tool":"color-adjust","input":"%s/in.png","output":"%s/ours.png","options":%s}' \
  "$work" "$work" '{"brightness":0.1,"contrast":1.2,"saturation":1.1}' > req-make.json
"$engine" < req-make.json > /dev/null
echo "our writer's file: $(stat -c %s ours.png) bytes"
printf '{"tool":"inspect","input":"%s/ours.png"}' "$work" > req-inspect.json
printf '{"tool":"color-adjust","input":"%s/ours.png","output":"%s/again.png","options":%s}' \
  "$work" "$work" '{"brightness":0.05}' > req-color.json

runs=5
for _ in $(seq $runs); do
  for i in "${!engines[@]}"; do
    for tool in inspect color; do
      /usr/bin/time -f "%M" -o kib "${engines[$i]}" < "req-$tool.json" > /dev/null
      echo "${names[$i]} $tool $(cat kib)" >> peaks.txt
    done
  done
done

echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - peaks.txt <<'PY'
import statistics, sys
peaks = {}
for line in open(sys.argv[1]):
    name, tool, kib = line.split()
    peaks.setdefault((tool, name), []).append(int(kib))
for tool in ("inspect", "color"):
    mib = {n: statistics.median(v) / 1024 for (t, n), v in peaks.items() if t == tool}
    line = f"{tool}: peak {mib['ours']:.0f} MiB"
    if "before" in mib:
        line += f", before {mib['before']:.0f} MiB, ratio {mib['ours'] / mib['before']:.2f}"
    print(line)
PY
