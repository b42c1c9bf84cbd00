#!/usr/bin/env bash
# End-to-end check of a successful update on the real window: a release signed by minisign with a
# throwaway key, served over HTTPS on 127.0.0.1 with a throwaway certificate, is found, downloaded,
# verified and its installer (a script that records its argument) started, after which the program
# ends with 0 and a preference set just before is still there at the next start.
#
# Run as root, it runs inside a private network namespace that has only loopback, so nothing can
# leave the machine even by mistake.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"

if [ "${MORVANE_UPDATE_E2E_NAMESPACE:-}" != "1" ] && [ "$(id -u)" -eq 0 ] && command -v unshare > /dev/null &&
  command -v ip > /dev/null; then
  exec env MORVANE_UPDATE_E2E_NAMESPACE=1 unshare -n -- bash -c 'ip link set lo up && exec "$@"' \
    bash "$0" "$build_dir"
fi

fail() {
  echo "FAIL $1"
  echo "0 passed, 1 failed"
  exit 1
}
for tool in openssl minisign python3; do
  command -v "$tool" > /dev/null || fail "update e2e: $tool is missing"
done

work="$(mktemp -d -t morvane-update-e2e.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem \
  > /dev/null 2>&1 || fail "update e2e: openssl could not make a certificate"
minisign -G -W -p release.pub -s release.key > /dev/null || fail "update e2e: minisign -G"

# The release: a script that records its one argument and its argument count.
cat > installer.sh <<SCRIPT
#!/bin/sh
printf '%s %s' "\$1" "\$#" > '$work/installed.tmp' && mv '$work/installed.tmp' '$work/installed'
SCRIPT
minisign -S -s release.key -m installer.sh -t "timestamp:$(date +%s) version:0.5.0" > /dev/null ||
  fail "update e2e: minisign -S"

# The automation build behind a wrapper that records how it ended.
cat > morvane-wrapper <<SCRIPT
#!/bin/sh
'$build_dir/bin/morvane-automation' "\$@"
echo \$? >> '$work/exit-codes'
SCRIPT
chmod +x morvane-wrapper

python3 "$here/../platform/updater/tests/https_server.py" cert.pem key.pem routes.json port \
  > server.log 2>&1 &
server_pid=$!
for _ in $(seq 200); do [ -s port ] && break; sleep 0.05; done
[ -s port ] || fail "update e2e: the HTTPS server did not start: $(cat server.log)"
base="https://127.0.0.1:$(cat port)"
python3 - "$base" <<'PY'
import json, sys
base = sys.argv[1]
signature = open("installer.sh.minisig").read()
manifest = {"version": "0.5.0", "notes": "Signed test release.", "pub_date": "2026-03-01T09:05:03Z",
            "platforms": {"linux-x86_64": {"url": base + "/installer", "signature": signature}}}
open("latest.json", "w").write(json.dumps(manifest))
json.dump({"/latest.json": {"file": "latest.json"},
           "/installer": {"file": "installer.sh", "chunks": [16, 16, 16]}}, open("routes.json", "w"))
PY

export no_proxy='*' NO_PROXY='*'
MORVANE_UPDATE_ENDPOINT="$base/latest.json" MORVANE_UPDATE_PUBKEY="$(base64 -w0 release.pub)" \
  MORVANE_UPDATE_CA_FILE="$work/cert.pem" MORVANE_E2E_BINARY="$work/morvane-wrapper" \
  UPDATE_WORK="$work" "$here/run.sh" "$build_dir" "$here/update.mjs"
