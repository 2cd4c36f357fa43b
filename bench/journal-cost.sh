#!/usr/bin/env bash
# The journal's cost on one connection: the emulator without the API (journal
# off) beside the same program with --api (journal on) and a client reading
# /devices/1 ten times a second, measured in turns with the shared load
# harness's loadgen, each server pinned to CPU 1 and loadgen to CPU 0, inside a
# private network namespace. Prints per run the lines/s and the server's CPU
# time per line (from /proc/PID/schedstat, less sensitive to a busy machine),
# then the medians.
#
#   bench/journal-cost.sh PROGRAM [LOADGEN_SOURCE]
#
# Knobs: MIXES ["routing full"], LINES [1000000], REPEAT [5].
set -euo pipefail
program=$(realpath "$1")
source=${2:-/work/shared/bench/loadgen.cpp}
MIXES=${MIXES:-"routing full"} LINES=${LINES:-1000000} REPEAT=${REPEAT:-5}
if [[ "${ORVIK_IN_NAMESPACE:-}" != 1 ]]; then
  exec unshare -n env ORVIK_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$build"' EXIT
g++ -std=c++20 -O2 -o "$build/loadgen" "$source"

poll() {  # ten reads a second of /devices/1, for at most 900 s
  exec python3 - "$1" <<'PY'
import sys, time, urllib.request
end = time.monotonic() + 900
while time.monotonic() < end:
    try:
        urllib.request.urlopen(f"http://{sys.argv[1]}/devices/1", timeout=2).read()
    except OSError:
        pass
    time.sleep(0.1)
PY
}

declare -A pids
start() {  # ADDRESS [API options...]: the emulator, pinned, until it is ready
  local address=$1; shift
  taskset -c 1 "$program" --headless --quiet --bind "$address" --meter-to 127.0.0.1:10006 "$@" &
  pids[$address]=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/$address/10003") 2>/dev/null && return; sleep 0.05; done
  echo "journal-cost.sh: the emulator did not start" >&2; exit 2
}
cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

start 127.0.0.2
start 127.0.0.3 --api 127.0.0.1:18080
poll 127.0.0.1:18080 &

for mix in $MIXES; do
  for side in off on; do : >"$build/$mix-$side"; : >"$build/$mix-$side-cpu"; done
  for _ in $(seq "$REPEAT"); do
    for side in off on; do
      address=127.0.0.2; [[ $side == on ]] && address=127.0.0.3
      before=$(cpu_ns "${pids[$address]}")
      result=$(taskset -c 0 "$build/loadgen" "$address:10003" --mode=throughput --conns=1 \
                 --lines="$LINES" --mix="$mix" --timeout=120 --kv | tr ' ' '\n')
      after=$(cpu_ns "${pids[$address]}")
      rate=$(sed -n 's/^lines_per_s=//p' <<<"$result")
      cpu=$(awk -v a="$after" -v b="$before" -v n="$LINES" 'BEGIN {printf "%.3f", (a - b) / 1000 / n}')
      echo "$mix journal-$side $rate lines/s, $cpu us CPU/line, errors $(sed -n 's/^errors=//p' <<<"$result")"
      echo "$rate" >>"$build/$mix-$side"
      echo "$cpu" >>"$build/$mix-$side-cpu"
    done
  done
  off=$(median <"$build/$mix-off") on=$(median <"$build/$mix-on")
  offcpu=$(median <"$build/$mix-off-cpu") oncpu=$(median <"$build/$mix-on-cpu")
  ratio=$(awk -v a="$on" -v b="$off" 'BEGIN {printf "%.3f", a / b}')
  echo "== $mix (median of $REPEAT): lines/s journal off $off, on $on (on/off $ratio);" \
       "CPU per line off $offcpu us, on $oncpu us"
done
