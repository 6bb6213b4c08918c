#!/usr/bin/env bash
# Sets up the machine, builds the program and opens Stillpoint, ready for Start.
#
# When no headset is connected (no /dev/rfcomm*, /dev/ttyUSB*, /dev/ttyACM* and no ports/COMn entry
# of your own in the current folder), the headset simulator plays a calm session on ports/COM1
# while the program runs, and is stopped when the program ends.
#
# The program works in the current folder: its settings (eeg.cfg), screenshots/ and the port links
# in ports/ live there.
#
# Usage: scripts/run.sh            (from any folder; STILLPOINT_SCENARIO=restless etc. picks another
#                                   simulator scenario, see build/bin/headset-sim --help)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

bash "$root/scripts/setup.sh"
cmake -S "$root" --preset plain >/dev/null
cmake --build "$build" -j"$(nproc)" --target stillpoint headset-sim QmxCalcDll hedlink

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)" >&2
  exit 1
fi

# A headset of your own: a serial device of the kinds a headset comes as, or a ports/COMn entry
# (other than a simulator's link to a pseudo-terminal).
own_headset() {
  compgen -G "/dev/rfcomm[0-9]*" >/dev/null && return 0
  compgen -G "/dev/ttyUSB[0-9]*" >/dev/null && return 0
  compgen -G "/dev/ttyACM[0-9]*" >/dev/null && return 0
  local entry
  for entry in ports/COM*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    case "$(readlink "$entry" 2>/dev/null)" in
      /dev/pts/*) ;;  # a simulator's link
      *) return 0 ;;
    esac
  done
  return 1
}

sim=""
stop_simulator() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
  fi
}
trap stop_simulator EXIT INT TERM

if own_headset; then
  echo "run.sh: using the headset's serial port; press Start in the window"
else
  scenario=${STILLPOINT_SCENARIO:-calm}
  echo "run.sh: no headset found; the headset simulator plays '$scenario' on ports/COM1"
  "$build/bin/headset-sim" "$scenario" &
  sim=$!
  for _ in $(seq 100); do
    [ -L ports/COM1 ] && break
    kill -0 "$sim" 2>/dev/null || { echo "run.sh: the headset simulator did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "run.sh: press Start in the window"
fi

status=0
"$build/bin/stillpoint" || status=$?
stop_simulator
exit $status
