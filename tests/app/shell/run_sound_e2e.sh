#!/usr/bin/env bash
# Runs the sound test against a PulseAudio server of its own, with a null sink (scripts/sound-sink.sh):
# a server shared with other test runs on the machine would mix their sound into the sink that this
# test records. The server and its runtime folder end with the test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
runtime="$(mktemp -d /tmp/stillpoint-sound-XXXXXX)"
export XDG_RUNTIME_DIR="$runtime"
stop_server() {
  pulseaudio --kill 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop_server EXIT
source "$root/scripts/sound-sink.sh"
"$@"
