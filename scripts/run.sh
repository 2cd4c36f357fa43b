#!/usr/bin/env bash
# Installs what is missing, builds the emulator and starts it. Arguments go to
# the emulator (--headless, --bind ADDRESS, --help, --version). Without a
# display it starts headless by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release >&2
exec build/release/src/orvik-emulator "$@"
