#!/usr/bin/env bash
# lintian finds no error in either package (warnings and notes are shown, not fatal). One run for
# both packages: most of lintian's time goes into loading its own data.
source "$(dirname "$0")/common.sh"
# --allow-root: CI runs as root; lintian only reads the packages.
lintian --allow-root --fail-on error --display-info "$runtime_deb" "$dev_deb" ||
  fail "lintian reports errors in $(basename "$runtime_deb") or $(basename "$dev_deb")"
echo "lintian: no errors"
