#!/usr/bin/env bash
# The whole program's processor share during a session at the real pace.
#
# Starts the headset simulator (calm, real pace, raw samples included: 513 packets a second) in a
# scratch folder, the program offscreen with STILLPOINT_COMMAND_INPUT=stdin, presses Start (command
# 109) and, once the program holds the simulator's port and the session runs, samples the
# program's user and system time from /proc/<pid>/stat over the measuring window. Prints the share
# of one core, the share per thread, and ends the program with Exit (command 105).
#
# Usage: bench/headset/session-cpu.sh [build-dir] [seconds] [baseline-build-dir]   (defaults: build, 30)
#
# With a baseline build (for example the tree before a change, built elsewhere), both programs run
# their sessions at the same time, each with a simulator of its own, and both shares are printed:
# a busy machine then shows the ratio truthfully.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
if [ -n "${3:-}" ]; then
  baseline=$(cd "$3" && pwd)
  baseline_out=$(mktemp)
  "$0" "$baseline" "$seconds" >"$baseline_out" 2>&1 &
  baseline_run=$!
  "$0" "$build" "$seconds" 2>&1 | sed "s|^|$build: |"
  wait "$baseline_run" || true
  sed "s|^|$baseline (baseline): |" "$baseline_out"
  rm -f "$baseline_out"
  exit 0
fi
source "$root/bench/headset/session-rig.sh"
start_session calm
sleep 5  # the library starts and the session counts its first seconds

ticks_of() { # pid or pid/task/tid: user + system clock ticks
  local line
  line=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  line=${line##*) }
  set -- $line
  echo $(( ${12} + ${13} ))
}
# Per thread the scheduler's own count (nanoseconds on a processor) is finer than the ticks.
threads() {
  for t in /proc/$program/task/*; do
    echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)"
  done
}

hz=$(getconf CLK_TCK)
before=$(ticks_of "$program")
threads_before=$(threads)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks_of "$program")
threads_after=$(threads)
end=$(date +%s.%N)
holds_port || echo "warning: the program no longer holds the port (session ended early)" >&2

awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
  printf "whole program: %.2f %% of one core over %.1f s (%d ticks at %d Hz)\n", 100 * (a - b) / hz / (e - s), e - s, a - b, hz }'
echo "per thread (tid name: share of one core):"
join <(echo "$threads_before" | sort) <(echo "$threads_after" | sort) |
  awk -v s="$start" -v e="$end" '{ d = $5 - $3; total += d; if (d > 0) printf "  %s %s: %.2f %%\n", $1, $2, 100 * d / 1e9 / (e - s) }
    END { printf "  all threads (scheduler count): %.2f %%\n", 100 * total / 1e9 / (e - s) }'

echo 105 >&3  # Exit
exec 3>&-
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program" && echo "program ended normally" || echo "program exit status $?"
program=""
