#!/usr/bin/env bash
# The program from the unpacked runtime package alone, started as its desktop launcher starts it,
# offscreen, with a scratch XDG_DATA_HOME whose last two folders do not exist yet:
#   - it finds libhedlink and libQmxCalcDll in the unpacked tree (no LD_LIBRARY_PATH), and its
#     pictures there too (the signal picture shows in a screenshot);
#   - it creates the data folder (mode 0700) and works in it: the screenshot and, on exit, eeg.cfg
#     with the default settings land there and nothing lands in the folder it was started from;
#   - a second start reads the settings it finds there and keeps them;
#   - the user guide (command 310, as F1) opens from the unpacked share/stillpoint/guide, its
#     pictures included (watched with inotify).
source "$(dirname "$0")/common.sh"
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
root=$scratch/root
mkdir -p "$root" "$scratch/home" "$scratch/start"
dpkg-deb -x "$runtime_deb" "$root"
data_home=$scratch/xdg/data
data=$data_home/stillpoint
pid=""
watcher=""
# A check that fails while the program (or the guide's watcher) runs must not leave it running.
stop_program() {
  local p
  for p in $pid $watcher; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  pid=""
  watcher=""
}
trap 'stop_program; cleanup_scratch' EXIT

# The command line of the shipped launcher, with the program taken from the unpacked tree.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/stillpoint.desktop")
read -r -a launcher <<<"$exec_line"
[ "${launcher[0]}" = stillpoint ] || fail "the launcher runs '${launcher[0]}'"
launcher[0]=$root/usr/bin/stillpoint

wait_for() { # seconds, description, test command...
  local seconds=$1 what=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$what (waited ${seconds}s)"
    kill -0 "$pid" 2>/dev/null || fail "$what: the program ended"
    sleep 0.1
  done
}
maps_hold() { grep -qF "$1" "/proc/$pid/maps" 2>/dev/null; }
screenshots() { compgen -G "$data/screenshots/*.jpg" | wc -l; }
screenshot_count_is() { [ "$(screenshots)" -ge "$1" ]; }

# Whether the newest screenshot shows the signal picture, drawn from the unpacked
# share/stillpoint/images, near its slot.
signal_picture_shown() {
  local shot
  shot=$(compgen -G "$data/screenshots/*.jpg" | sort | tail -n 1)
  djpeg -pnm "$shot" >"$scratch/shot.ppm" || fail "the screenshot is not a JPEG file"
  python3 - "$scratch/shot.ppm" "$assets/images/connect_nosignal0.bmp" <<'PY'
import struct, sys

def ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return w, h, lambda x, y: pixels[3 * (y * w + x):3 * (y * w + x) + 3]

def bmp(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    row = (w * 3 + 3) & ~3
    return w, h, lambda x, y: data[offset + (h - 1 - y) * row + 3 * x:][:3][::-1]

sw, sh, shot = ppm(sys.argv[1])
tw, th, template = bmp(sys.argv[2])
points = [(x, y) for y in range(0, th, 2) for x in range(0, tw, 2)]
def difference(ox, oy, pixel):
    return sum(abs(a - b) for x, y in points for a, b in zip(shot(ox + x, oy + y) if pixel is None else pixel,
                                                            template(x, y))) / (3 * len(points))
white = difference(0, 0, b"\xff\xff\xff")
# The client area starts at the window's left edge, below the menu bar; the slot is (44, 129) in it.
best = min((difference(x, y, None), x, y) for x in range(36, 53) for y in range(125, min(230, sh - th)))
print("signal picture: mean difference %.1f at (%d, %d); %.1f against a white window" % (best[0], best[1], best[2], white))
sys.exit(0 if best[0] < 0.4 * white else 1)
PY
}

# A screenshot (command 183) until one shows the signal picture: the first may come before the
# window's first painting. Screenshot names change once a second.
check_screenshot() {
  local attempt
  for attempt in 1 2 3 4 5; do
    echo 183 >&3
    wait_for 30 "no screenshot in the data folder" screenshot_count_is "$attempt"
    signal_picture_shown && return 0
    sleep 1.1
  done
  fail "the signal picture is not in the window"
}

# The user guide: the program reads the unpacked guide and the pictures it shows when it opens it.
check_guide() {
  local guide=$root/usr/share/stillpoint/guide
  python3 - "$guide" "$guide/images" >"$scratch/guide-opened" 2>&1 <<'PY' &
import ctypes, os, struct, sys
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init()
IN_OPEN = 0x20
folders = {libc.inotify_add_watch(fd, folder.encode(), IN_OPEN): folder for folder in sys.argv[1:]}
print("watching", flush=True)
while True:
    data = os.read(fd, 65536)
    while data:
        wd, mask, cookie, length = struct.unpack_from("iIII", data)
        name = data[16:16 + length].rstrip(b"\0").decode()
        print(os.path.join(folders.get(wd, "?"), name), flush=True)
        data = data[16 + length:]
PY
  watcher=$!
  wait_for 10 "the inotify watcher did not start" grep -q watching "$scratch/guide-opened"
  echo 310 >&3 # User guide
  wait_for 30 "the program did not open the unpacked guide" grep -qxF "$guide/index.html" "$scratch/guide-opened"
  wait_for 30 "the program did not load the guide's pictures" grep -qxF "$guide/images/tour.jpg" "$scratch/guide-opened"
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  watcher=""
}

run_program() { # commands or check functions to run once the libraries are mapped...
  rm -f "$scratch/input"
  mkfifo "$scratch/input"
  (cd "$scratch/start" &&
    exec env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_DATA_HOME="$data_home" \
      XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen STILLPOINT_COMMAND_INPUT=stdin \
      "${launcher[@]}" <"$scratch/input" >"$scratch/program.log" 2>&1) &
  pid=$!
  exec 3>"$scratch/input"
  wait_for 60 "libQmxCalcDll from the unpacked tree is not loaded" \
    maps_hold "$root/usr/lib/$multiarch/libQmxCalcDll.so.1"
  maps_hold "$root/usr/lib/$multiarch/libhedlink.so.1" || fail "libhedlink is not the unpacked one"
  local step
  for step in "$@"; do "$step"; done
  echo 105 >&3  # Exit
  exec 3>&-
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ $status -eq 0 ] || { cat "$scratch/program.log" >&2; fail "the program exited with status $status"; }
}

# First start: the folder is made, a screenshot shows the pictures were found, and the default
# settings land in the folder on exit.
run_program check_screenshot check_guide
[ -d "$data" ] || fail "no data folder $data"
for folder in "$data_home" "$data"; do
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder has mode $(stat -c %a "$folder"), not 700"
done
[ "$(cat "$data/eeg.cfg")" = 300101100000000023100000110000 ] || fail "eeg.cfg holds '$(cat "$data/eeg.cfg")'"
[ -z "$(ls -A "$scratch/start")" ] || fail "the program wrote into the folder it was started from: $(ls -A "$scratch/start")"

# Second start: the settings found in the data folder are read and kept (threshold 90).
printf 7%s "$(cut -c2- "$data/eeg.cfg")" >"$data/eeg.cfg"
run_program
[ "$(cut -c1 "$data/eeg.cfg")" = 7 ] || fail "the settings of the data folder were not kept: $(cat "$data/eeg.cfg")"
[ -z "$(ls -A "$scratch/start")" ] || fail "the program wrote into the folder it was started from"
echo "installed program: ok"
