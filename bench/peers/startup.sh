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
source "$here/lib/window.sh"
start_window "$work"


WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" DRIVER_PID="$driver_pid" \
  node "$here/startup.mjs"
