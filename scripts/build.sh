#!/usr/bin/env bash
# Configures and builds one preset: release (default, the program only), bench
# (the program and the benchmarks) or test (everything, with sanitizers).
# CMAKE_BUILD_PARALLEL_LEVEL limits the build jobs, for example to 1 on a small machine.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
