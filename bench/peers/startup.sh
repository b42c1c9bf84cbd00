#!/usr/bin/env bash
# Start-up of the desktop application under Xvfb: the time from launching the automation build to
# the dashboard painted, measured two ways: without WebDriver (the page's stamp of its first frame
# after the one that drew the dashboard, against the launch, both on the system clock), and
# through WebDriver (session set-up included); and the summed peak memory (VmHWM) of the
# application and its web processes. Median of 7 runs after one warm-up.
# Arguments: the build folder (default build) and, optionally, a second build folder to compare
# with in the same run (runs alternate between the two).
set -uo pipefail
# shellcheck source=lib/window.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/window.sh"
window_bench startup "${1:-build}"
binaries="$binary"
if [ -n "${2:-}" ]; then
  baseline="$(cd "$2" && pwd)/bin/morvane-automation"
  [ -x "$baseline" ] || { echo "startup: $baseline is missing"; exit 1; }
  binaries="$binary:$baseline"
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# Without a GPU render node the web view's GL (compositing, the first frames) runs on Mesa's
# software rasteriser, a large share of the figure.
if compgen -G '/dev/dri/renderD*' > /dev/null; then
  echo "GPU render node: $(echo /dev/dri/renderD*)"
else
  echo "GPU render node: none (the web view's GL runs on Mesa's software rasteriser)"
fi
WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BINS="$binaries" DRIVER_PID="$driver_pid" \
  STAMP_DIR="$work" DISPLAY="$display" LOCALAPPDATA="$work/local" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  node "$here/startup.mjs"
