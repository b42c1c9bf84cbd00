#!/usr/bin/env bash
# End-to-end checks of the real window: starts its own Xvfb and WebKitWebDriver, which starts the
# automation build (build/bin/morvane-automation --automation); temporary XDG folders keep the
# web view's storage out of the user's. Prints "N passed, N failed" last.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
# The checks to run: run.mjs unless another runner is named (update.sh names update.mjs).
runner="${2:-$here/run.mjs}"
binary="${MORVANE_E2E_BINARY:-$build_dir/bin/morvane-automation}"
if [ ! -x "$binary" ]; then
  echo "e2e: $binary is missing"
  echo "0 passed, 1 failed"
  exit 1
fi

work="$(mktemp -d -t morvane-e2e.XXXXXX)"
mkdir -p "$work/local" "$work/data" "$work/cache" "$work/config" "$work/runtime" "$work/drop"
chmod 700 "$work/runtime"
xvfb_pid=""
driver_pid=""
cleanup() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then
  echo "e2e: Xvfb did not start"; cat "$work/xvfb.log"
  echo "0 passed, 1 failed"
  exit 1
fi
display=":$(cat "$work/display")"

port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
env DISPLAY="$display" LOCALAPPDATA="$work/local" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  WebKitWebDriver --port="$port" --host=127.0.0.1 >"$work/driver.log" 2>&1 &
driver_pid=$!
node --input-type=module -e '
  const { driverListening } = await import(process.argv[1]);
  await driverListening(process.argv[2]);' "$here/driver.mjs" "http://127.0.0.1:$port"

# Pictures of failed checks are this run's own: those of earlier runs go.
rm -f "$build_dir"/e2e-screens/failed-*.png
timeout 900 env WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" DROP_DIR="$work/drop" \
  SCREENS_DIR="$build_dir/e2e-screens" \
  DISPLAY="$display" INPUT_DRIVER="$build_dir/tests/morvane-input-driver" \
  node "$runner" | tee "$work/out.log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "--- WebKitWebDriver log (last lines)"
  tail -n 20 "$work/driver.log"
  # The summary stays the last line.
  summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?$' "$work/out.log" | tail -n 1)"
  echo "${summary:-0 passed, 1 failed}"
fi
exit "$status"
