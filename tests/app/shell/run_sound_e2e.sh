#!/usr/bin/env bash
# Starts a PulseAudio null sink when none runs, then runs the sound test against it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
source "$root/scripts/sound-sink.sh"
exec "$@"
