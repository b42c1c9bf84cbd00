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

# shellcheck source=window.sh source-path=SCRIPTDIR
source "$here/window.sh"
work="$(mktemp -d -t morvane-e2e.XXXXXX)"
trap stop_window EXIT
if ! start_window e2e "$work"; then
  echo "0 passed, 1 failed"
  exit 1
fi
mkdir -p "$work/drop"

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
