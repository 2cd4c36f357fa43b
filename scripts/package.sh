#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and makes the two
# Debian packages with CPack: orvik-emulator (the desktop program) and
# orvik-emulator-headless (no GUI library). The last two lines printed are the
# paths of the .deb files, the desktop package last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release >&2
cpack --preset release >&2
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
for package in orvik-emulator-headless orvik-emulator; do
  deb="$PWD/build/release/${package}_${version}_${arch}.deb"
  [[ -f "$deb" ]] || { echo "package.sh: cpack made no $deb" >&2; exit 1; }
  echo "$deb"
done
