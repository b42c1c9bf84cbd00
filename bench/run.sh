#!/usr/bin/env bash
# Runs every in-process benchmark (build/bin/bench_*) and every peer comparison script
# (bench/peers/*.sh, which time whole commands against a peer tool in the same run).
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
export MORVANE_BUILD_DIR="$build_dir"
status=0
for b in "$build_dir"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
for s in bench/peers/*.sh; do
  [ -f "$s" ] || continue
  echo "== $(basename "$s")"
  bash "$s" "$build_dir" || status=1
done
exit $status
