#!/usr/bin/env bash
# Builds and runs the C++ tests under sanitizers, each in its own build folder: every test with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan; any report fails the test), and
# the task runtime's, the router's, the bridge's, the shell's and PNG-to-JPEG's (a decoding
# thread beside the encoder) tests with ThreadSanitizer (build-tsan). Prints each ctest summary; exits non-zero when a build or a test fails.
# SANITIZERS="asan" or "tsan" runs one of the two.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
status=0

configure_and_build() {
  local dir="$1" flags="$2"
  shift 2
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
  cmake --build "$dir" -j "$jobs" "$@" > "$dir/build.log" 2>&1 || {
    grep -E -m 20 'error|FAILED' "$dir/build.log" >&2
    return 1
  }
}

run_ctest() {
  local dir="$1"
  shift
  echo "== $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@" 2>&1 | grep -E -A 30 'tests passed|tests failed' )
  return "${PIPESTATUS[0]}"
}

for which in ${SANITIZERS:-asan tsan}; do
  started=$(date +%s)
  case "$which" in
    asan)
      # No vptr check: WebKit's JavaScriptCore, built without it and with hidden type information,
      # releases its shared pointers through the test program's own copy of the inline code, which
      # then cannot recognise the types. glib's slices go through malloc, so that the leak check
      # sees what glib allocates (a lost GBytes, for one).
      if configure_and_build build-asan "-fsanitize=address,undefined -fno-sanitize=vptr \
           -fno-sanitize-recover=all -fno-omit-frame-pointer -g1"; then
        G_SLICE=always-malloc \
        ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
          run_ctest build-asan || status=1
      else
        echo "== build-asan: the build failed"; status=1
      fi
      ;;
    tsan)
      # Only these tests are built; ctest lists the others as not built.
      if configure_and_build build-tsan "-fsanitize=thread -fno-omit-frame-pointer -g1" \
           --target task_runtime_test router_test router_answer_once_test bridge_test \
                    asset_server_test startup_test jpeg_from_png_test; then
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
          run_ctest build-tsan -E '_NOT_BUILT$' || status=1
      else
        echo "== build-tsan: the build failed"; status=1
      fi
      ;;
  esac
  echo "   ($which: $(( $(date +%s) - started )) s)"
done
exit $status
