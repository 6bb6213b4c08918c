#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit) in the prefix WINEPREFIX, with no display: ctest's emulator for
# the Windows build (cmake/mingw-w64-x86_64.cmake). Set the prefix up with scripts/wine-prefix.sh.
# Usage: WINEPREFIX=... scripts/wine-run.sh PROGRAM.exe [arguments...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name a Wine prefix set up by scripts/wine-prefix.sh}"
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installers, no desktop menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
if command -v wine64 >/dev/null; then
  exec wine64 "$@"
elif [ -x /usr/lib/wine/wine64 ]; then
  exec /usr/lib/wine/wine64 "$@"
else
  exec wine "$@"
fi
