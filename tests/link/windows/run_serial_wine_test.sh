#!/usr/bin/env bash
# Runs the Windows serial test under Wine against headset simulators: each simulator plays on a
# pseudo-terminal that the Wine prefix's dosdevices/comN links to, so the test opens it as \\.\COMn.
# Usage: run_serial_wine_test.sh HEADSET_SIM TEST_EXE [test arguments...]   (WINEPREFIX must be set up)
set -euo pipefail
sim=$1 test_exe=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
: "${WINEPREFIX:?WINEPREFIX must name a Wine prefix set up by scripts/wine-prefix.sh}"
[ -x "$sim" ] || { echo "headset simulator $sim not built (build the Linux tree first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/hedlink-serial-wine.XXXXXX")
pids=()
links=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for link in "${links[@]}"; do rm -f "$link"; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_sim COM_NUMBER NAME SIMULATOR_ARGUMENTS...: a simulator whose pseudo-terminal is comN of the prefix.
start_sim() {
  local number=$1 name=$2
  shift 2
  "$sim" --print-path "$@" >"$work/$name.path" 2>"$work/$name.log" &
  pids+=($!)
  local path="" tries=0
  while [ -z "$path" ]; do
    path=$(head -n 1 "$work/$name.path" 2>/dev/null || true)
    tries=$((tries + 1))
    if [ $tries -gt 500 ]; then
      echo "simulator $name printed no path:" >&2
      cat "$work/$name.log" >&2
      exit 1
    fi
    [ -n "$path" ] || sleep 0.01
  done
  ln -sfn "$path" "$WINEPREFIX/dosdevices/com$number"
  links+=("$WINEPREFIX/dosdevices/com$number")
}

python3 "$here/serial_replay.py" "$work/replay.bin"
start_sim 21 stream calm
start_sim 22 replay --loop replay "$work/replay.bin"
start_sim 23 quiet radio-loss --after 0
rm -f "$WINEPREFIX/dosdevices/com24"

export HEDLINK_TEST_STREAM_PORT='\\.\COM21'
export HEDLINK_TEST_REPLAY_PORT='\\.\COM22'
export HEDLINK_TEST_QUIET_PORT='\\.\COM23'
export HEDLINK_TEST_MISSING_PORT='\\.\COM24'
"$root/scripts/wine-run.sh" "$test_exe" "$@"
