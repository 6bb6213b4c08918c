# Sourced by the test and run scripts: lets Qt run without a display.
# Tests that need a real sound sink start one themselves (see scripts/sound-sink.sh).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
