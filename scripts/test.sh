#!/usr/bin/env bash
# Sets up the machine, checks the formatting of every C and C++ file (scripts/check-format.sh), builds
# everything and runs every test:
#   1. the plain build (the system compiler, as a user builds it), all tests;
#   2. the AddressSanitizer + UBSan build (clang), tests labelled asan;
#   3. the ThreadSanitizer build (clang), tests labelled tsan;
#   4. the libFuzzer targets (clang, AddressSanitizer + UBSan, coverage), each for a bounded time;
#   5. the Windows DLLs (MinGW-w64), their tests run under Wine in a prefix of their own;
#   6. the Debian packages (scripts/package.sh, in build-package/), tests labelled package: lintian,
#      the launcher and metainfo validators, the unpacked program and the unpacked libraries.
# Each build is a preset of CMakePresets.json (plain, asan, tsan, fuzz, windows, package), so any of them
# can be built by hand the same way: cmake --preset asan && cmake --build --preset asan.
# Usage: scripts/test.sh [--quick | --windows]   (--quick: only step 1; --windows: the plain build, whose
# headset simulator the Windows serial tests play against, and step 5)
#
# Most tests spend their time waiting (on simulated headsets, timers, the library's threads), so
# each later build runs at the lowest processor priority while the tests before it run: it uses the
# time the tests leave idle and never takes processor time from them. Its output goes to
# <build dir>.log and is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
source scripts/headless-env.sh
bash scripts/check-format.sh

quick=0 windows_only=0
[ "${1:-}" = "--quick" ] && quick=1
[ "${1:-}" = "--windows" ] && windows_only=1
jobs=$(nproc)
results="$root/build/test-results"
rm -rf "$results" && mkdir -p "$results"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

stage() { # name (the test preset)
  local name=$1
  echo "=== $name tests (${SECONDS}s since start) ==="
  ctest --preset "$name" -j"$jobs" --output-junit "$results/$name.xml"
}

# Background builds: configure and build in a process group of their own, at the lowest priority.
background=""
wine_prefix=""
packaging=""
stop_background() {
  [ -z "$background" ] || kill -- "-$background" 2>/dev/null || true
  [ -z "$packaging" ] || kill -- "-$packaging" 2>/dev/null || true
  [ -z "$wine_prefix" ] || bash scripts/wine-prefix.sh --remove "$wine_prefix" || true
}
trap stop_background EXIT
build_in_background() { # preset (its build dir is build-<preset>)
  local preset=$1 dir=build-$1
  echo "=== building $dir in the background (${SECONDS}s since start) ==="
  setsid -w bash -c 'preset=$1 jobs=$2
                  cmake --preset "$preset" && nice -n 19 cmake --build --preset "$preset" -j"$jobs"' \
    build "$preset" "$jobs" >"$dir.log" 2>&1 &
  background=$!
}
wait_for_background() {
  local dir=$1
  if ! wait "$background"; then
    background=""
    echo "=== building $dir failed; the end of $dir.log: ===" >&2
    tail -n 60 "$dir.log" >&2
    exit 1
  fi
  background=""
  echo "=== $dir built (${SECONDS}s since start) ==="
}

# The Windows tests run under Wine, in a prefix of their own in a temporary folder, with no display.
windows_stage() {
  local started=$SECONDS
  wine_prefix=$(bash scripts/wine-prefix.sh)
  echo "=== Wine prefix $wine_prefix set up in $((SECONDS - started))s ==="
  export WINEPREFIX=$wine_prefix
  stage windows
  unset WINEPREFIX
  bash scripts/wine-prefix.sh --remove "$wine_prefix"
  wine_prefix=""
  echo "=== the Windows stage took $((SECONDS - started))s after its build ==="
}

cmake --preset plain
cmake --build --preset plain -j"$jobs"

if [ $windows_only -eq 1 ]; then
  started=$SECONDS
  cmake --preset windows
  cmake --build --preset windows -j"$jobs"
  echo "=== build-windows built in $((SECONDS - started))s ==="
  windows_stage
elif [ $quick -eq 1 ]; then
  stage plain
else
  # The packages build beside the sanitizer builds, at the lowest priority, from the start.
  echo "=== building the packages in the background (${SECONDS}s since start) ==="
  setsid -w nice -n 19 bash scripts/package.sh >build-package.log 2>&1 &
  packaging=$!

  build_in_background asan
  stage plain
  wait_for_background build-asan

  build_in_background tsan
  stage asan
  wait_for_background build-tsan

  # Coverage instrumentation slows every test, so the fuzzers have a build of their own.
  build_in_background fuzz
  stage tsan
  wait_for_background build-fuzz

  build_in_background windows
  stage fuzz
  wait_for_background build-windows

  windows_stage

  if ! wait "$packaging"; then
    packaging=""
    echo "=== building the packages failed; the end of build-package.log: ===" >&2
    tail -n 60 build-package.log >&2
    exit 1
  fi
  packaging=""
  echo "=== packages built (${SECONDS}s since start) ==="
  grep 'KiB installed' build-package.log || true
  stage package
fi

echo "=== all stages done (${SECONDS}s) ==="
python3 scripts/summarize-junit.py "$results"/*.xml
