# shellcheck shell=bash
# Shared by the scripts that time the real window: sourced, never run on its own.
# shellcheck disable=SC2034

# window_bench NAME [BUILD]: the set-up of a script that times the real window: moves to the
# repository root (peer_setup), sets binary (the automation build) and here (bench/peers), checks
# the tools, and starts the window's Xvfb and driver (e2e/window.sh) under a fresh $work, which
# goes when the script exits. Sets port and driver_pid.
window_bench() {
  # shellcheck source=common.sh source-path=SCRIPTDIR
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
  peer_setup "$1" "${2:-build}"
  here="$(pwd)/bench/peers"
  binary="$build_dir/bin/morvane-automation"
  [ -x "$binary" ] || { echo "$1: $binary is missing"; exit 1; }
  require_tools Xvfb WebKitWebDriver node
  # shellcheck source=e2e/window.sh
  source e2e/window.sh
  work="$(mktemp -d -t "morvane-$1-bench.XXXXXX")"
  trap stop_window EXIT
  start_window "$1" "$work" || exit 1
}
