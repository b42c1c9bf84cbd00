# shellcheck shell=bash
# Shared by the scripts that time the real window: sourced, never run on its own.
# shellcheck disable=SC2034

# window_bench NAME [BUILD]: the set-up of a script that times the real window: moves to the
# repository root (peer_setup), sets binary (the automation build) and here (bench/peers), checks
# the tools, and starts the window's Xvfb and driver under a fresh $work.
window_bench() {
  # shellcheck source=common.sh source-path=SCRIPTDIR
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
  peer_setup "$1" "${2:-build}"
  here="$(pwd)/bench/peers"
  binary="$build_dir/bin/morvane-automation"
  [ -x "$binary" ] || { echo "$1: $binary is missing"; exit 1; }
  require_tools Xvfb WebKitWebDriver node
  work="$(mktemp -d -t "morvane-$1-bench.XXXXXX")"
  start_window "$work"
}

# start_window WORK: under WORK (made here, removed when the script exits) the web view's private
# folders, an Xvfb of its own and a WebKitWebDriver serving on a free port of 127.0.0.1. Sets
# port and driver_pid.
start_window() {
  window_work=$1
  mkdir -p "$window_work/local" "$window_work/data" "$window_work/cache" \
    "$window_work/config" "$window_work/runtime"
  chmod 700 "$window_work/runtime"
  xvfb_pid=""
  driver_pid=""
  trap stop_window EXIT
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$window_work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$window_work/display" ] && break; sleep 0.05; done
  port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
  env DISPLAY=":$(cat "$window_work/display")" LOCALAPPDATA="$window_work/local" \
    XDG_DATA_HOME="$window_work/data" XDG_CACHE_HOME="$window_work/cache" \
    XDG_CONFIG_HOME="$window_work/config" XDG_RUNTIME_DIR="$window_work/runtime" \
    WebKitWebDriver --port="$port" --host=127.0.0.1 >/dev/null 2>&1 &
  driver_pid=$!
}

stop_window() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$window_work"
}
