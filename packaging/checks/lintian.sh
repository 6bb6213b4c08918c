#!/usr/bin/env bash
# lintian finds no error in either package (warnings and notes are shown, not fatal).
source "$(dirname "$0")/common.sh"
for deb in "$runtime_deb" "$dev_deb"; do
  echo "== lintian $(basename "$deb")"
  # --allow-root: CI runs as root; lintian only reads the package.
  lintian --allow-root --fail-on error --display-info "$deb" || fail "lintian reports errors in $(basename "$deb")"
done
