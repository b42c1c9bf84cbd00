# shellcheck shell=bash
# The real window's test bed, shared by the end-to-end checks (e2e/run.sh) and the scripts that time
# the window (bench/peers/lib/window.sh): sourced, never run on its own.
# shellcheck disable=SC2034

window_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
xvfb_pid=""
driver_pid=""
window_work=""

# start_window NAME WORK: under WORK (which stop_window removes) the web view's private folders
# (local, data, cache, config, runtime), an Xvfb of its own on a free display and a
# WebKitWebDriver serving on a free port of 127.0.0.1, waited for until it answers; their output
# goes to WORK/xvfb.log and WORK/driver.log. Sets display (":N"), port, xvfb_pid and driver_pid.
# When either does not start, says so after NAME with the last lines of its log, and answers 1.
# The caller traps stop_window on EXIT before calling it.
start_window() {
  local name=$1
  window_work=$2
  mkdir -p "$window_work/local" "$window_work/data" "$window_work/cache" \
    "$window_work/config" "$window_work/runtime"
  chmod 700 "$window_work/runtime"

  # Xvfb picks a free display and writes its number.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$window_work/display" \
    2>"$window_work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$window_work/display" ] && break; sleep 0.05; done
  if [ ! -s "$window_work/display" ]; then
    echo "$name: Xvfb did not start"
    tail -n 20 "$window_work/xvfb.log"
    return 1
  fi
  display=":$(cat "$window_work/display")"

  port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
  env DISPLAY="$display" LOCALAPPDATA="$window_work/local" XDG_DATA_HOME="$window_work/data" \
    XDG_CACHE_HOME="$window_work/cache" XDG_CONFIG_HOME="$window_work/config" \
    XDG_RUNTIME_DIR="$window_work/runtime" \
    WebKitWebDriver --port="$port" --host=127.0.0.1 >"$window_work/driver.log" 2>&1 &
  driver_pid=$!
  if ! node --input-type=module -e '
    const { driverListening } = await import(process.argv[1]);
    process.exit((await driverListening(process.argv[2])) ? 0 : 1);' \
    "$window_lib/driver.mjs" "http://127.0.0.1:$port"; then
    echo "$name: WebKitWebDriver did not answer on port $port"
    tail -n 20 "$window_work/driver.log"
    return 1
  fi
}

# stop_window: ends the driver and Xvfb that start_window started and removes its WORK.
stop_window() {
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$window_work" ] && rm -rf "$window_work"
  return 0
}
