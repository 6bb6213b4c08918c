#!/usr/bin/env bash
# The program's resident memory over a long session, played fast.
#
# Starts the headset simulator (calm, the once-a-second packets only, `speed` times faster than real
# time) in a scratch folder and the program offscreen with STILLPOINT_COMMAND_INPUT=stdin, presses
# Start (command 109) and, once the program holds the simulator's port, reads VmRSS and VmHWM from
# /proc/<pid>/status at the start of the session and after each simulated hour. Prints one line per
# hour and the growth of VmRSS from the end of the first hour to the end of the last; ends the
# program with Exit (command 105).
#
# The raw samples are left out (--no-raw): played 100 times faster they would be 400 KB a second,
# more than a serial link carries; the per-second work of the session is the same with or without.
#
# Usage: bench/headset/session-memory.sh [build-dir] [hours] [speed] [screenshot.jpg]
#        (defaults: build, 3, 100; with a file name, the window at the end is saved there, to see
#        that the session ran its hours)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
hours=${2:-3}
speed=${3:-100}
screenshot=${4:+$(cd "$(dirname "$4")" && pwd)/$(basename "$4")}
source "$root/bench/headset/session-rig.sh"
start_session calm --no-raw --speed "$speed"

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$program/status"; }  # kB
hour_seconds=$(awk -v s="$speed" 'BEGIN { printf "%.3f", 3600 / s }')
start=$(date +%s.%N)
echo "speed ${speed}x: one simulated hour every ${hour_seconds} s"
printf "%-6s %12s %12s\n" hour "VmRSS (MB)" "VmHWM (MB)"
rss_at_first_hour=""
for hour in $(seq 0 "$hours"); do
  if [ "$hour" -gt 0 ]; then
    target=$(awk -v s="$start" -v h="$hour" -v d="$hour_seconds" 'BEGIN { printf "%.3f", s + h * d }')
    now=$(date +%s.%N)
    wait_for=$(awk -v t="$target" -v n="$now" 'BEGIN { w = t - n; if (w < 0) w = 0; printf "%.3f", w }')
    sleep "$wait_for"
  fi
  kill -0 "$program" 2>/dev/null || { echo "the program ended early" >&2; cat program.log >&2; exit 1; }
  rss=$(field VmRSS)
  hwm=$(field VmHWM)
  [ "$hour" -eq 1 ] && rss_at_first_hour=$rss
  awk -v h="$hour" -v r="$rss" -v m="$hwm" 'BEGIN { printf "%-6d %12.1f %12.1f\n", h, r / 1024, m / 1024 }'
done
holds_port || echo "warning: the program no longer holds the port (session ended early)" >&2
if [ -n "$rss_at_first_hour" ] && [ "$hours" -gt 1 ]; then
  awk -v a="$rss_at_first_hour" -v b="$rss" -v n="$hours" 'BEGIN {
    printf "VmRSS growth after the first hour: %.1f MB over %d hours (%.2f MB an hour)\n", (b - a) / 1024, n - 1, (b - a) / 1024 / (n - 1) }'
fi

if [ -n "$screenshot" ]; then
  echo 183 >&3  # Save screenshot
  for _ in $(seq 50); do ls screenshots/*.jpg >/dev/null 2>&1 && break; sleep 0.1; done
  cp screenshots/*.jpg "$screenshot" 2>/dev/null && echo "window saved as $screenshot" || echo "no screenshot" >&2
fi
echo 105 >&3  # Exit
exec 3>&-
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program" && echo "program ended normally" || echo "program exit status $?"
program=""
