#!/usr/bin/env bash
# Installs the Debian packages this project needs. Without arguments: what
# building, packaging and running the emulator needs. With --test: also what
# only the tests and benchmarks need. With --image: also what building the
# container image needs. Idempotent: when everything is present it
# only checks and returns.
set -euo pipefail

runtime=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-httpserver-dev qt6-websockets-dev libre2-dev
  help2man librsvg2-bin
  fonts-dejavu-core fonts-liberation2
)
# clang with its libFuzzer and sanitizer runtimes, and llvm-symbolizer for
# readable reports, build and run the fuzz targets; Chromium with its driver
# and Selenium run the web console's browser tests; pytest with xdist, setuptools and
# pip test the Python package and its installation without network, mypy its typing;
# openbox, xdotool and x11-utils show which window gets the focus under Xvfb;
# promtool (prometheus) checks the API's metrics text.
test_only=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-yaml desktop-file-utils man-db lintian
  python3-pytest python3-pytest-xdist python3-setuptools python3-pip mypy prometheus
  xvfb xauth iproute2 util-linux openbox xdotool x11-utils
  clang libclang-rt-14-dev llvm
  chromium chromium-driver python3-selenium
)

# mmdebstrap and buildah build the container image (scripts/image.sh, and the
# image test when it is asked for); nothing else needs them.
image_only=(
  mmdebstrap buildah
)

packages=("${runtime[@]}")
case "${1:-}" in
  "") ;;
  --test) packages+=("${test_only[@]}") ;;
  --image) packages+=("${image_only[@]}") ;;
  *) echo "usage: $0 [--test | --image]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
