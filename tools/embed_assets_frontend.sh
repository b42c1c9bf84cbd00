#!/usr/bin/env bash
# Builds the frontend with Vite into the given folder, installing its npm packages first when
# the lock file is newer than what is installed.
set -euo pipefail
frontend_dir="$1"
out_dir="$2"
cd "$frontend_dir"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npx --no-install tsc --noEmit
MORVANE_UI_OUT_DIR="$out_dir" npx --no-install vite build --logLevel warn
