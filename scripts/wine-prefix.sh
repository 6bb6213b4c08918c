#!/usr/bin/env bash
# Creates a Wine prefix in a new temporary folder, without a display, and prints its path. Its Wine server
# and the system services Wine starts keep running (their output goes to <prefix>/wine.log), so that they
# do not hold on to the output of the first test program, which ctest waits for. The tests of the Windows
# build run in it; scripts/wine-prefix.sh --remove PATH stops that server and removes the prefix.
# Usage: export WINEPREFIX=$(scripts/wine-prefix.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--remove" ]; then
  prefix=$2
  [ -f "$prefix/system.reg" ] || { echo "$prefix is not a Wine prefix" >&2; exit 1; }
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  # The server's socket folder, named after the prefix's device and inode, goes too.
  server=server-$(stat -c %D "$prefix")-$(printf '%x' "$(stat -c %i "$prefix")")
  for dir in /tmp/wine-*/"$server" /tmp/.wine-"$(id -u)"/"$server"; do
    [ -d "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
  rm -rf "$prefix"
  exit 0
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/stillpoint-wine.XXXXXX")
export WINEPREFIX=$prefix
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
log=$prefix/wine.log
if ! wineboot -i >"$log" 2>&1 || ! wineserver -w; then
  echo "wineboot failed in $prefix:" >&2
  cat "$log" >&2
  exit 1
fi
# A persistent server, and the services the first program brings up, with their output in the log.
wineserver -p </dev/null >>"$log" 2>&1
"$here/wine-run.sh" cmd /c exit </dev/null >>"$log" 2>&1
echo "$prefix"
