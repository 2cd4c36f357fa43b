#!/usr/bin/env bash
# Installs what building and running needs, builds the program (no tests, no
# benchmarks) and starts it. Arguments go to the emulator (see its --help).
# Without a display it starts headless by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release >&2
exec build/release/src/orvik-emulator "$@"
