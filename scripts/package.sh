#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and makes the
# Debian package with CPack. The last line printed is the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release >&2
cpack --preset release >&2
ls -t "$PWD"/build/release/orvik-emulator_*.deb | head -n 1
