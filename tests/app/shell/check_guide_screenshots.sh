#!/usr/bin/env bash
# The guide's pictures are made from the tree as it is: every input and every picture has the
# checksum that scripts/guide-screenshots.sh wrote into the stamp when it made them, and every
# picture the guide shows is in the stamp.
set -euo pipefail
root=${1:?usage: $0 <source tree>}
cd "$root"
stamp=docs/guide/images/screenshots.stamp
[ -f "$stamp" ] || { echo "FAIL: no $stamp: run scripts/guide-screenshots.sh" >&2; exit 1; }
if ! changed=$(sha256sum --check --quiet "$stamp" 2>&1); then
  echo "FAIL: the guide's pictures are not made from this tree; run scripts/guide-screenshots.sh:" >&2
  echo "$changed" >&2
  exit 1
fi
# The inputs the script names now are the ones stamped (a new picture of the program counts too).
for f in assets/images/*.bmp app/shell/control_table.cpp app/shell/chart_painter.cpp; do
  grep -q "  $f\$" "$stamp" || { echo "FAIL: $f is not in $stamp; run scripts/guide-screenshots.sh" >&2; exit 1; }
done
for picture in $(grep -o 'src="images/[^"]*"' docs/guide/index.html | sed 's/src="//; s/"$//' | sort -u); do
  grep -q "  docs/guide/$picture\$" "$stamp" || { echo "FAIL: docs/guide/$picture is not made by the script" >&2; exit 1; }
done
echo "guide pictures: made from this tree"
