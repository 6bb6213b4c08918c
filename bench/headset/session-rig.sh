# Sourced by the session benchmarks: a headset simulator and the program offscreen in a scratch
# folder (removed at exit), Start pressed, and the program connected to the simulator.
#
#   build=... ; source bench/headset/session-rig.sh ; start_session [simulator arguments...]
#
# Afterwards $program is the program's process id, $device the simulator's terminal, and the
# program's commands (STILLPOINT_COMMAND_INPUT=stdin) go to descriptor 3: echo 105 >&3 ends it.
for f in "$build/bin/stillpoint" "$build/bin/headset-sim"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
sim=""
program=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_session() { # simulator arguments (the scenario first)
  cd "$work"
  "$build/bin/headset-sim" "$@" >sim.log 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -L ports/COM1 ] && break; sleep 0.1; done
  [ -L ports/COM1 ] || { echo "the simulator did not start" >&2; cat sim.log >&2; exit 1; }
  device=$(readlink -f ports/COM1)

  mkfifo commands
  QT_QPA_PLATFORM=offscreen STILLPOINT_COMMAND_INPUT=stdin "$build/bin/stillpoint" <commands >program.log 2>&1 &
  program=$!
  exec 3>commands
  sleep 2
  echo 109 >&3 # Start

  # Connected: the program holds the simulator's terminal.
  for _ in $(seq 300); do holds_port && break; sleep 0.1; done
  holds_port || { echo "the program did not connect to $device" >&2; cat program.log >&2; exit 1; }
}
holds_port() { ls -l "/proc/$program/fd" 2>/dev/null | grep -q -- "-> $device\$"; }
