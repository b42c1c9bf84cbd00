#!/usr/bin/env bash
# Runs every test suite and prints each runner's summary: ctest (C++), the C++ tests again under
# sanitizers (tools/sanitizers.sh; SANITIZERS="" leaves them out), the linters (clang-tidy on the
# C++, ESLint on the frontend), vitest (frontend logic) and the end-to-end runner of the real
# window.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
status=0

(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)") || status=1

if [ -n "${SANITIZERS-asan tsan}" ]; then
  SANITIZERS="${SANITIZERS-asan tsan}" bash tools/sanitizers.sh || status=1
fi

bash tools/clang-tidy.sh "$build_dir" || status=1

if [ -f frontend/package.json ] && grep -q '"lint"' frontend/package.json; then
  if (cd frontend && npm run --silent lint); then
    echo "eslint: no problems"
  else
    echo "eslint: problems found"
    status=1
  fi
fi

if [ -f frontend/package.json ] && grep -q '"test"' frontend/package.json; then
  (cd frontend && npm test --silent) || status=1
fi

if [ -x e2e/run.sh ]; then
  e2e/run.sh "$build_dir" || status=1
fi

# The update on the real window (inside a loopback-only network namespace when run as root).
if [ -x e2e/update.sh ]; then
  e2e/update.sh "$build_dir" || status=1
fi

exit $status
