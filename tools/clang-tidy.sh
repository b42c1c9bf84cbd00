#!/usr/bin/env bash
# clang-tidy (the checks of .clang-tidy) over the project's own C++, every file the build compiles
# under core/, src/, platform/, config/ and tools/, through the build's compile_commands.json.
# Prints the problems, then one line: "clang-tidy: no problems" or "clang-tidy: problems found"
# (exit status 1).
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
root="$(pwd)"

runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)"
if [ -z "$runner" ] || [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "clang-tidy: run-clang-tidy or $build_dir/compile_commands.json is missing"
  echo "clang-tidy: problems found"
  exit 1
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
nice "$runner" -p "$build_dir" -j "$(nproc)" -quiet \
  "^$root/(core|src|platform|config|tools)/" > "$log" 2>&1
status=$?
# The problems without the runner's commands and counts, and without colour codes.
problems="$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error): ')"
if [ $status -eq 0 ] && [ -z "$problems" ]; then
  echo "clang-tidy: no problems"
  exit 0
fi
if [ -n "$problems" ]; then
  echo "$problems"
else
  sed 's/\x1b\[[0-9;]*m//g' "$log" | tail -n 20
fi
echo "clang-tidy: problems found"
exit 1
