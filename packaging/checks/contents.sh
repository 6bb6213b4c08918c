#!/usr/bin/env bash
# What goes into which package: the runtime package holds what a user runs, the development package
# what a programmer links against; the libraries carry their SONAME and the executables a RUNPATH
# relative to themselves.
source "$(dirname "$0")/common.sh"
runtime=$(dpkg-deb -c "$runtime_deb" | awk '{print $6}' | sed 's|^\./|/|')
dev=$(dpkg-deb -c "$dev_deb" | awk '{print $6}' | sed 's|^\./|/|')
lib=/usr/lib/$multiarch

has() { # listing, path
  grep -qxF "$2" <<<"$1"
}
for path in /usr/bin/stillpoint /usr/bin/headset-sim /usr/bin/stillpoint-journal \
            $lib/libhedlink.so.1 $lib/libhedlink.so.1.0.0 $lib/libQmxCalcDll.so.1 $lib/libQmxCalcDll.so.1.0.0 \
            /usr/share/stillpoint/images/connect_nosignal0.bmp /usr/share/stillpoint/images/stillpoint.bmp \
            /usr/share/stillpoint/sounds/ton.wav /usr/share/stillpoint/sounds/noise.wav \
            /usr/share/man/man1/stillpoint.1.gz /usr/share/man/man1/headset-sim.1.gz \
            /usr/share/man/man1/stillpoint-journal.1.gz \
            /usr/share/doc/stillpoint/copyright /usr/share/doc/stillpoint/changelog.gz; do
  has "$runtime" "$path" || fail "stillpoint lacks $path"
done
for path in /usr/include/hedlink.h /usr/include/QmxCalcDll.h $lib/libhedlink.so $lib/libQmxCalcDll.so \
            $lib/pkgconfig/hedlink.pc $lib/pkgconfig/QmxCalcDll.pc /usr/share/doc/stillpoint-dev/copyright; do
  has "$dev" "$path" || fail "stillpoint-dev lacks $path"
  if [ "$path" != /usr/share/doc/stillpoint-dev/copyright ] && has "$runtime" "$path"; then
    fail "stillpoint holds $path"
  fi
done
for path in $lib/libhedlink.so.1 $lib/libQmxCalcDll.so.1 /usr/bin/stillpoint; do
  if has "$dev" "$path"; then fail "stillpoint-dev holds $path"; fi
done
[ "$(grep -c '^/usr/share/stillpoint/images/.*\.bmp$' <<<"$runtime")" = "$(ls "$(dirname "$0")/../../assets/images" | wc -l)" ] ||
  fail "stillpoint does not hold every picture"
[ "$(grep -c '^/usr/share/stillpoint/sounds/.*\.wav$' <<<"$runtime")" = "$(ls "$(dirname "$0")/../../assets/sounds" | wc -l)" ] ||
  fail "stillpoint does not hold every sound"
# The user guide with every picture it shows, and without the stamp only the build's checks read;
# the manual page and the metainfo point to it.
guide=$(cd "$(dirname "$0")/../../docs/guide" && pwd)
has "$runtime" /usr/share/stillpoint/guide/index.html || fail "stillpoint lacks the user guide"
for picture in $(grep -o 'src="images/[^"]*"' "$guide/index.html" | sed 's/src="//; s/"$//' | sort -u); do
  has "$runtime" "/usr/share/stillpoint/guide/$picture" || fail "the guide's $picture is not in stillpoint"
done
if grep -q '\.stamp$' <<<"$runtime"; then fail "stillpoint holds the screenshots' stamp"; fi
root=$(unpack_both)
zcat "$root/usr/share/man/man1/stillpoint.1.gz" | grep -q 'share/stillpoint/guide/index\.html' ||
  fail "stillpoint(1) does not point to the user guide"
grep -q '/usr/share/stillpoint/guide/index.html' "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo does not point to the user guide"
if grep -rqI 'example\.org' "$root/usr/share"; then fail "a placeholder address is in: $(grep -rlI 'example\.org' "$root/usr/share")"; fi

for library in hedlink QmxCalcDll; do
  soname=$(objdump -p "$root$lib/lib$library.so.1.0.0" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$library.so.1" ] || fail "lib$library.so.1.0.0 has SONAME '$soname'"
  [ "$(readlink "$root$lib/lib$library.so")" = "lib$library.so.1" ] || fail "lib$library.so does not point to lib$library.so.1"
  [ -f "$root$lib/lib$library.so.1" ] || fail "lib$library.so.1 leads nowhere"
  if [ -x "$root$lib/lib$library.so.1.0.0" ]; then fail "lib$library.so.1.0.0 is executable"; fi
done
for program in stillpoint headset-sim stillpoint-journal; do
  runpath=$(objdump -p "$root/usr/bin/$program" | awk '$1 == "RUNPATH" || $1 == "RPATH" {print $2}')
  case "$runpath" in
    ""|"\$ORIGIN/../lib/$multiarch") ;;
    *) fail "$program has the library search path '$runpath'" ;;
  esac
done
runpath=$(objdump -p "$root/usr/bin/stillpoint" | awk '$1 == "RUNPATH" {print $2}')
[ "$runpath" = "\$ORIGIN/../lib/$multiarch" ] || fail "stillpoint's RUNPATH is '$runpath'"

# Dependencies: computed from the binaries (Qt and the C++ runtime among them); the development
# package needs the very same runtime package.
depends=$(dpkg-deb -f "$runtime_deb" Depends)
for needed in libqt6widgets6 libstdc++6 libc6 qt6-qpa-plugins; do
  grep -q "\b$needed\b" <<<"$depends" || fail "stillpoint does not depend on $needed: $depends"
done
version=$(dpkg-deb -f "$runtime_deb" Version)
grep -qF "stillpoint (= $version)" <<<"$(dpkg-deb -f "$dev_deb" Depends)" ||
  fail "stillpoint-dev does not depend on stillpoint (= $version)"
echo "package contents: ok"
