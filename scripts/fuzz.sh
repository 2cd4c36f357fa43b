#!/usr/bin/env bash
# Builds the libFuzzer targets over the core (clang, build/fuzz) and runs each
# (or the TARGETs named: whole_path, fields), one after the other, for SECONDS
# (default 600) from its seed corpus in tests/fuzz/corpus plus what earlier runs
# found (build/fuzz/corpus). CMAKE_BUILD_PARALLEL_LEVEL sets the build jobs. Prints
# each target's executions per second; a crash, sanitizer report, model
# disagreement, leak or slow input stops with an error and leaves the input in
# build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2; exit 2; }
seconds="${1:-600}"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
targets=("${@:2}")
[[ ${#targets[@]} -gt 0 ]] || targets=(whole_path fields)
for target in "${targets[@]}"; do
  [[ -f "tests/fuzz/fuzz_$target.cpp" ]] || usage
done

CXX=clang++ cmake -S tests/fuzz -B build/fuzz -G Ninja >/dev/null
cmake --build build/fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

for target in "${targets[@]}"; do
  work=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts
  log=build/fuzz/$target.log
  mkdir -p "$work" "$artifacts"
  echo "fuzz_$target: ${seconds}s" >&2
  if ! "build/fuzz/fuzz_$target" "$work" "tests/fuzz/corpus/$target" \
      -dict=tests/fuzz/commands.dict -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault; input in $artifacts, log in $log" >&2
    exit 1
  fi
  awk -v t="fuzz_$target" '/^stat::number_of_executed_units:/ {n=$2}
    /^stat::average_exec_per_sec:/ {r=$2}
    END {printf "%s: %d inputs, %d per second\n", t, n, r}' "$log" >&2
done
