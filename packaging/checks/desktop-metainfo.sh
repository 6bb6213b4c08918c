#!/usr/bin/env bash
# The launcher and the AppStream metainfo, as the package ships them, pass Debian's validators.
source "$(dirname "$0")/common.sh"
root=$scratch/root
mkdir -p "$root"
dpkg-deb -x "$runtime_deb" "$root"

desktop=$root/usr/share/applications/stillpoint.desktop
[ -f "$desktop" ] || fail "the package has no usr/share/applications/stillpoint.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects stillpoint.desktop"
grep -qx 'Exec=stillpoint --user-data-folder' "$desktop" || fail "the launcher does not start the program in the data folder"

metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1 || true)
[ -n "$metainfo" ] || fail "the package has no AppStream metainfo in usr/share/metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"
grep -q '<launchable type="desktop-id">stillpoint.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not name the launcher"

# Every icon the launcher can ask for exists, and each PNG has the size its folder says.
[ -f "$root/usr/share/icons/hicolor/scalable/apps/stillpoint.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/stillpoint.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # width and height are the big-endian words at bytes 16 and 20 of a PNG
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}x${size}/apps/stillpoint.png is ${w}x${h}"
done
echo "desktop launcher, metainfo and icons: ok"
