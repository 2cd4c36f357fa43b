#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole suite. Where the machine
# allows it, the suite runs in a private network namespace with only loopback,
# so no test can reach another host. Arguments go to ctest. Then each fuzz
# target runs over its seed corpus and for 30 seconds; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh --test
scripts/build.sh test
if unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up && exec ctest --preset test -j2 "$@"' ctest "$@"
else
  echo "test.sh: no private network namespace here; socket tests use plain loopback" >&2
  ctest --preset test -j2 "$@"
fi
scripts/fuzz.sh 30
