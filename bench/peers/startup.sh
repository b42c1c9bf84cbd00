#!/usr/bin/env bash
# Start-up of the desktop application: time from launching the automation build to the dashboard
# painted, and the summed peak memory (VmHWM) of the application and its
# web processes. Median of 5 runs under Xvfb. Argument: the build dir.
set -uo pipefail
# shellcheck source=lib/window.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/window.sh"
window_bench startup "${1:-build}"

WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" DRIVER_PID="$driver_pid" \
  node "$here/startup.mjs"
