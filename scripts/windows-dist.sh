#!/usr/bin/env bash
# Makes the download for Windows hosts: build-windows/stillpoint-libraries-windows-x64.zip with the two
# DLLs (stripped of symbols), their headers, .def files and MinGW import libraries, and a
# short text on loading them (docs/windows-libraries.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/build-windows.sh --target hedlink QmxCalcDll

name=stillpoint-libraries-windows-x64
stage=$(mktemp -d "${TMPDIR:-/tmp}/stillpoint-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir -p "$dir/bin" "$dir/include" "$dir/lib"
for dll in hedlink QmxCalcDll; do
  x86_64-w64-mingw32-strip --strip-all -o "$dir/bin/$dll.dll" "build-windows/bin/$dll.dll"
  cp "build-windows/bin/lib$dll.dll.a" "$dir/lib/"
done
cp link/hedlink.def algo/QmxCalcDll.def "$dir/lib/"
# The stripped DLLs still export exactly their .def names and import only system DLLs.
for dll in hedlink QmxCalcDll; do
  cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DLIBRARY="$dir/bin/$dll.dll" -DDEF_FILE="$dir/lib/$dll.def" \
    -P tests/windows/check_dll.cmake >/dev/null
done
cp link/include/hedlink.h algo/include/QmxCalcDll.h "$dir/include/"
sed 's/$/\r/' docs/windows-libraries.txt >"$dir/README.txt"

zip=$root/build-windows/$name.zip
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
