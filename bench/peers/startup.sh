#!/usr/bin/env bash
# Start-up of the desktop application: time from launching the automation build to the dashboard
# painted, and the summed peak memory (VmHWM) of the application and its
# web processes. Median of 5 runs under Xvfb. Argument: the build dir.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
binary="$build_dir/bin/morvane-automation"
[ -x "$binary" ] || { echo "startup: $binary is missing"; exit 1; }
for tool in Xvfb WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "startup: $tool is not installed"; exit 1; }
done

work="$(mktemp -d -t morvane-bench.XXXXXX)"
mkdir -p "$work/data" "$work/cache" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
xvfb_pid=""; driver_pid=""
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
env DISPLAY=":$(cat "$work/display")" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  WebKitWebDriver --port="$port" --host=127.0.0.1 >/dev/null 2>&1 &
driver_pid=$!

WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" DRIVER_PID="$driver_pid" \
  node "$here/startup.mjs"
