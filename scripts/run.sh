#!/usr/bin/env bash
# Installs what building and running needs, builds the program (no tests, no
# benchmarks) and starts it, set up to share this machine with a controller.
# See usage below; arguments go to the emulator (see its --help).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/run.sh [--as-device] [EMULATOR OPTIONS]

Builds the emulator and starts it so that it shares this machine with a controller:
  --bind 127.0.0.2             the device on a loopback address of its own, so a
                               controller here can bind the ports it needs
  --api 127.0.0.1:8080         the control API and the web console (URL printed;
                               opened in the browser when there is a display)
  --meter-to 127.0.0.1:10006   meters stay on this machine until a controller's
                               datagram teaches its address
Each of these is left out when you give that option yourself, for example
  scripts/run.sh --headless --api 127.0.0.1:0     (any free port for the API)

  --as-device   start with exactly the options given, as the device itself runs:
                every address, no API, meters to 192.168.0.255:10002 until taught
                (scripts/run.sh --as-device)

Without a display the emulator runs headless. Options of the emulator:
build/release/src/orvik-emulator --help (or man orvik-emulator once installed).
EOF
}

as_device=false
given=" "
for argument in "$@"; do
  case "$argument" in
    -h|--help) usage; exit 0 ;;
    --as-device) as_device=true ;;
    --*) given+="${argument%%=*} " ;;
  esac
done
arguments=()
for argument in "$@"; do
  [[ "$argument" == --as-device ]] || arguments+=("$argument")
done
if ! $as_device; then
  defaults=(--bind 127.0.0.2 --api 127.0.0.1:8080 --meter-to 127.0.0.1:10006)
  for ((i = 0; i < ${#defaults[@]}; i += 2)); do
    [[ "$given" == *" ${defaults[i]} "* ]] || arguments+=("${defaults[i]}" "${defaults[i + 1]}")
  done
fi

scripts/install.sh
scripts/build.sh release >&2

# Opens the console once this emulator's API answers (not another program on
# the port), when a browser can be shown; gives up after about ten seconds.
open_console() {
  local address=$1 host port
  host=${address%:*}
  port=${address##*:}
  for _ in $(seq 100); do
    # shellcheck disable=SC2016  # the inner shell expands its own arguments
    if timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1" &&
        printf "GET / HTTP/1.0\r\nAccept: application/json\r\n\r\n" >&3 &&
        { read -r -t 2 -N 300 reply <&3; [[ $reply == *"orvik-emulator control API"* ]]; }' \
        "$host" "$port" 2>/dev/null; then
      xdg-open "http://$address/" >/dev/null 2>&1 || true
      return
    fi
    sleep 0.1
  done
}

api=""
for i in "${!arguments[@]}"; do
  if [[ "${arguments[$i]}" == --api ]]; then api=${arguments[$((i + 1))]:-}; fi
  if [[ "${arguments[$i]}" == --api=* ]]; then api=${arguments[$i]#--api=}; fi
done
if [[ -n "$api" && "$api" != *:0 && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] &&
    command -v xdg-open >/dev/null; then
  (open_console "$api" &)
fi
exec build/release/src/orvik-emulator "${arguments[@]}"
