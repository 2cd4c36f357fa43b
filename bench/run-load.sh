#!/usr/bin/env bash
# Builds the bench configuration and measures the running emulator with the
# load client, headless and with windows on the offscreen platform, inside a
# private network namespace (loopback only) where the machine allows one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh --test
scripts/build.sh bench >/dev/null
lines="${1:-100000}"
measure() {
  local mode="$1"; shift
  local address=127.0.20.1
  QT_QPA_PLATFORM=offscreen build/bench/src/orvik-emulator --quiet --bind "$address" "$@" 2>/dev/null &
  local emulator=$!
  sleep 1
  echo "== $mode"
  build/bench/bench/orvik-load --host "$address" --lines "$lines" --seconds 120 || true
  kill "$emulator"; wait "$emulator" 2>/dev/null || true
}
body='measure headless --headless; measure "windows (offscreen)"'
if [[ "${ORVIK_IN_NAMESPACE:-}" != 1 ]] && unshare -n true 2>/dev/null; then
  exec unshare -n env ORVIK_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
eval "$body"
