#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the tests. Where the machine allows it,
# the tests run in a private network namespace with only loopback, so no test
# can reach another host.
#
#   scripts/test.sh                  the whole suite, then each fuzz target for 30 s
#   scripts/test.sh -R controlserver only the tests ctest selects (arguments go to ctest)
#   scripts/test.sh --fuzz -R ...    those, and the fuzz targets as well
#
# Ends with one line, "N passed, N failed", over the whole run (each fuzz target
# counts as one test); the exit code is 0 only when nothing failed.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build jobs and the tests run at once (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz=false
[[ $# -eq 0 ]] && fuzz=true
arguments=()
for argument in "$@"; do
  if [[ "$argument" == --fuzz ]]; then fuzz=true; else arguments+=("$argument"); fi
done
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"

scripts/install.sh --test
scripts/build.sh test

log=build/test/ctest.log
status=0
if unshare -n true 2>/dev/null; then
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  unshare -n bash -c 'ip link set lo up && exec ctest --preset test -j "$0" "$@"' \
    "$jobs" ${arguments[@]+"${arguments[@]}"} | tee "$log" || status=$?
else
  echo "test.sh: no private network namespace here; socket tests use plain loopback" >&2
  ctest --preset test -j "$jobs" ${arguments[@]+"${arguments[@]}"} | tee "$log" || status=$?
fi
# "100% tests passed, 0 tests failed out of 52"
read -r failed total < <(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1) || true
failed=${failed:-0}
total=${total:-0}
# ctest failing without a summary (a bad argument, say) is one failure.
if [[ $status -ne 0 && $failed -eq 0 ]]; then failed=1; total=$((total + 1)); fi
passed=$((total - failed))

if $fuzz; then
  for target in whole_path fields; do
    if scripts/fuzz.sh 30 "$target"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
