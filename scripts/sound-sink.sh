# Sourced (or run) by sound tests: makes sure a PulseAudio server runs with a null sink named
# "stillpoint_null" as its default sink, so programs can play sound on a machine without a sound
# card and tests can record what was played from "stillpoint_null.monitor".
# Works as root (CI) and as an ordinary user. Exports XDG_RUNTIME_DIR when it was not set.
# Exit status (or return status when sourced): 0 when the sink is ready.

stillpoint_sound_sink() {
  local sink=stillpoint_null
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null || {
    echo "sound-sink: pulseaudio and pactl are needed (scripts/setup.sh installs them)" >&2
    return 1
  }
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/stillpoint-runtime-$(id -u)"
  fi
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  if ! pactl info >/dev/null 2>&1; then
    # A per-user daemon; as root PulseAudio warns but runs. No idle exit, so it outlives the test.
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=yes --disable-shm=yes \
      --log-target=stderr --log-level=error -n \
      --load="module-native-protocol-unix" \
      --load="module-null-sink sink_name=$sink" 2>/dev/null || true
    local i
    for i in $(seq 1 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  pactl info >/dev/null 2>&1 || { echo "sound-sink: no PulseAudio server could be started" >&2; return 1; }

  if ! pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx "$sink"; then
    pactl load-module module-null-sink sink_name="$sink" >/dev/null || return 1
  fi
  pactl set-default-sink "$sink" || return 1
  pactl set-sink-mute "$sink" 0 && pactl set-sink-volume "$sink" 100% || return 1
  export STILLPOINT_SOUND_SINK="$sink"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  stillpoint_sound_sink
else
  stillpoint_sound_sink
fi
