#!/usr/bin/env bash
# Makes the user guide's pictures from the real program: the program runs offscreen in a scratch
# folder with the headset simulator playing a calm session, and takes its own screenshots (idle,
# during the session, after Stop); the one during the session gets numbered marks (ImageMagick). The signal pictures are copied from the program's own images.
# Writes docs/guide/images/ and the stamp docs/guide/images/screenshots.stamp, which holds the
# checksums of what the pictures are made from and of the pictures themselves; the test
# guide_screenshots_current fails while they differ from the tree.
#
#   scripts/guide-screenshots.sh [BUILD]     (BUILD: the build folder, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/docs/guide/images
for f in "$build/bin/stillpoint" "$build/bin/headset-sim" "$build/lib/libQmxCalcDll.so.1"; do
  [ -e "$f" ] || { echo "missing $f: build first (cmake --build $build --target stillpoint headset-sim QmxCalcDll)" >&2; exit 1; }
done

# What the pictures are made from (besides the build itself): the window's controls and chart, the
# pictures the program shows, and this script. Paths relative to the tree, in a fixed order.
inputs=(scripts/guide-screenshots.sh app/shell/control_table.cpp app/shell/chart_painter.cpp)
while IFS= read -r f; do inputs+=("$f"); done < <(cd "$root" && ls assets/images/*.bmp | LC_ALL=C sort)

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

shots() { { compgen -G "$work/screenshots/*.jpg" || true; } | wc -l; }
screenshot() { # picture name
  local before
  before=$(shots)
  sleep 1.1 # screenshot names change once a second
  echo 183 >&3
  for _ in $(seq 100); do [ "$(shots)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(shots)" -gt "$before" ] || { echo "no screenshot for $1" >&2; cat "$work/program.log" >&2; exit 1; }
  cp "$(compgen -G "$work/screenshots/*.jpg" | LC_ALL=C sort | tail -n 1)" "$out/$1.jpg"
}

cd "$work"
# Settings: threshold 60, sound when exceeded, tone, 4 s averaging, the 0-200 scale, the level,
# distraction, sinking, Alpha1 and Alpha2 series, whole-session view, timer and stop rule off.
printf '%s' 400001000110000043201010110000 >eeg.cfg
"$build/bin/headset-sim" calm --speed 10 --seed 3 >sim.log 2>&1 &
sim=$!
for _ in $(seq 100); do [ -L ports/COM1 ] && break; sleep 0.1; done
[ -L ports/COM1 ] || { echo "the simulator did not start" >&2; cat sim.log >&2; exit 1; }
mkfifo commands
env QT_QPA_PLATFORM=offscreen STILLPOINT_COMMAND_INPUT=stdin LC_ALL=C.UTF-8 \
  "$build/bin/stillpoint" <commands >program.log 2>&1 &
program=$!
exec 3>commands
sleep 2
mkdir -p "$out"
rm -f "$out"/*.jpg "$out"/*.bmp
screenshot idle-window
echo 109 >&3 # Start
sleep 30      # five minutes of the simulated session
screenshot session
echo 111 >&3 # Stop
sleep 3
screenshot assessment
echo 105 >&3 # Exit
exec 3>&-
wait "$program" || true
program=""

# The tour of the window: the session picture with the parts numbered as the guide's table names
# them (picture coordinates: the window's client area lies below the menu bar).
markers=(126,82 25,165 330,36 627,36 490,151 736,45 920,162 956,22 1352,100 60,315 650,599)
draw=()
for k in "${!markers[@]}"; do
  IFS=, read -r x y <<<"${markers[$k]}"
  draw+=(-fill '#c00000' -stroke white -strokewidth 1.5 -draw "circle $x,$y $((x + 10)),$y"
         -stroke none -fill white -annotate "+$((x - (k >= 9 ? 7 : 4)))+$((y + 5))" "$((k + 1))")
done
/usr/bin/convert "$out/session.jpg" -font DejaVu-Sans-Bold -pointsize 13 "${draw[@]}" -quality 85 "$out/tour.jpg"
rm "$out/session.jpg"

for picture in connect_ok5 connect_3dots4 connect_2dots3 connect_nosignal1 connect_nosignal0 clean_the_contacts; do
  cp "$root/assets/images/$picture.bmp" "$out/$picture.bmp"
done

cd "$root"
{
  sha256sum "${inputs[@]}"
  (cd "$root" && ls docs/guide/images/*.jpg docs/guide/images/*.bmp | LC_ALL=C sort | xargs sha256sum)
} >"$out/screenshots.stamp"
echo "pictures in $out:"
ls -l "$out"
