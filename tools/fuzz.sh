#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz, makes their seed corpora
# and runs each for FUZZ_SECONDS (default 60). The inputs kept under fuzz/regressions/<target>
# run first, every time. FUZZ_TARGETS names a subset; FUZZ_JOBS runs that many targets at once.
# A finding is written to build-fuzz/findings/<target>/ and fails the run; with FUZZ_KEEP_GOING=1
# (long runs) each target goes on past its findings and collects them all.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=build-fuzz
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"

if ! command -v clang++ > /dev/null 2>&1; then
  echo "fuzz: clang++ is missing (tools/install-deps.sh installs it)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_FUZZ=ON > /dev/null || exit 1
cmake --build "$build_dir" --target morvane_fuzzers -j "$(nproc)" > "$build_dir/fuzz-build.log" 2>&1 || {
  tail -n 40 "$build_dir/fuzz-build.log" >&2
  exit 1
}

rm -rf "$build_dir/seeds"
"$build_dir/fuzz/make_fuzz_seeds" "$build_dir/seeds" || exit 1

targets=(${FUZZ_TARGETS:-$(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')})

run_target() {
  local target="$1"
  local corpus="$build_dir/corpus/$target" findings="$build_dir/findings/$target"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  local inputs=("$corpus" "$build_dir/seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -malloc_limit_mb=2048
                 -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "fuzz/dictionaries/$target.dict" ] && options+=(-dict="fuzz/dictionaries/$target.dict")
  if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
    options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  ASAN_OPTIONS="detect_leaks=1" \
    "$build_dir/fuzz/$target" "${options[@]}" "${inputs[@]}" > "$build_dir/$target.log" 2>&1
  local rc=$?
  local stats found
  stats=$(grep -E 'cov: ' "$build_dir/$target.log" | tail -n 1)
  # Slow units are only noted; a crash, a leak, a timeout or running out of memory is a finding.
  found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  if [ $rc -eq 0 ] && [ "$found" -eq 0 ]; then
    echo "fuzz $target: ok, ${seconds}s; $stats"
  else
    echo "fuzz $target: $found FINDING(S) (exit $rc), see $build_dir/$target.log and $findings/"
    grep -E 'ERROR|runtime error' "$build_dir/$target.log" | sed 's/0x[0-9a-f]*//g' | sort | uniq -c | head -n 5
    rc=1
  fi
  return $rc
}

status=0
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
