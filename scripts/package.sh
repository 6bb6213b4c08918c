#!/usr/bin/env bash
# Builds the Debian packages stillpoint and stillpoint-dev into build/packages/:
#
#   scripts/package.sh
#   sudo apt install ./build/packages/stillpoint_*.deb ./build/packages/stillpoint-dev_*.deb
#
# A build of its own (the preset package, in build-package/: optimised, installed under /usr, Debian's
# hardening flags from dpkg-buildflags, no tests or benchmarks), packed by CPack with dependencies from dpkg-shlibdeps.
# Afterwards `ctest --test-dir build-package -L package` checks the packages (lintian, the launcher
# and metainfo validators, the unpacked program, building against the unpacked libraries);
# scripts/test.sh does both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${STILLPOINT_PACKAGE_BUILD:-$root/build-package}
out=$root/build/packages

bash "$root/scripts/setup.sh"

# Debian's compiler and linker flags (hardening among them), as a Debian package build uses them,
# without -g: the packed files are stripped (CPACK_STRIP_FILES), so debug information is never shipped.
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
CFLAGS=$(dpkg-buildflags --get CFLAGS)
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS

cmake -S "$root" --preset package -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/cpack/*.deb
(cd "$build" && cpack -G DEB)

mkdir -p "$out"
rm -f "$out"/*.deb
cp "$build"/cpack/*.deb "$out"/
for deb in "$out"/*.deb; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed, $(($(stat -c %s "$deb") / 1024)) KiB package"
done
