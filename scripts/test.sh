#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the plain build (the system compiler, as a user builds it), all tests;
#   2. the AddressSanitizer + UBSan build (clang), tests labelled asan;
#   3. the ThreadSanitizer build (clang), tests labelled tsan;
#   4. the libFuzzer targets (clang, AddressSanitizer + UBSan, coverage), each for a bounded time;
#   5. the Windows DLLs (MinGW-w64), their tests run under Wine in a prefix of their own.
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

stage() { # name, build dir, ctest arguments...
  local name=$1 dir=$2; shift 2
  echo "=== $name tests (${SECONDS}s since start) ==="
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --output-junit "$results/$name.xml" "$@"
}

# Sanitizer builds: clang, light optimisation and line tables only, which is all a sanitizer report
# needs; this compiles in about half the time GCC takes with full debug information.
sanitizer_flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
                 -DSTILLPOINT_BENCH=OFF)

# The Windows build: the two DLLs and their tests, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake).
windows_flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSTILLPOINT_APP=OFF -DSTILLPOINT_BENCH=OFF
               "-DSTILLPOINT_HEADSET_SIM=$root/build/bin/headset-sim")

# Background builds: configure and build in a process group of their own, at the lowest priority.
background=""
wine_prefix=""
stop_background() {
  [ -z "$background" ] || kill -- "-$background" 2>/dev/null || true
  [ -z "$wine_prefix" ] || bash scripts/wine-prefix.sh --remove "$wine_prefix" || true
}
trap stop_background EXIT
build_in_background() { # build dir, target, cmake configure arguments...
  local dir=$1 target=$2; shift 2
  echo "=== building $dir ($target) in the background (${SECONDS}s since start) ==="
  setsid -w bash -c 'dir=$1 target=$2 jobs=$3; shift 3
                  cmake -S . -B "$dir" -G Ninja "$@" && nice -n 19 cmake --build "$dir" -j"$jobs" --target "$target"' \
    build "$dir" "$target" "$jobs" "$@" >"$dir.log" 2>&1 &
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
  stage windows build-windows
  unset WINEPREFIX
  bash scripts/wine-prefix.sh --remove "$wine_prefix"
  wine_prefix=""
  echo "=== the Windows stage took $((SECONDS - started))s after its build ==="
}

cmake -S . -B build -G Ninja
cmake --build build -j"$jobs"

if [ $windows_only -eq 1 ]; then
  started=$SECONDS
  cmake -S . -B build-windows -G Ninja "${windows_flags[@]}"
  cmake --build build-windows -j"$jobs"
  echo "=== build-windows built in $((SECONDS - started))s ==="
  windows_stage
elif [ $quick -eq 1 ]; then
  stage plain build
else
  build_in_background build-asan tests_asan -DSTILLPOINT_SANITIZE=address "${sanitizer_flags[@]}"
  stage plain build
  wait_for_background build-asan

  build_in_background build-tsan tests_tsan -DSTILLPOINT_SANITIZE=thread "${sanitizer_flags[@]}"
  stage asan build-asan -L asan
  wait_for_background build-tsan

  # Coverage instrumentation slows every test, so the fuzzers have a build of their own.
  build_in_background build-fuzz fuzzers -DSTILLPOINT_SANITIZE=address -DSTILLPOINT_FUZZ=ON -DSTILLPOINT_APP=OFF \
    "${sanitizer_flags[@]}"
  stage tsan build-tsan -L tsan
  wait_for_background build-fuzz

  build_in_background build-windows all "${windows_flags[@]}"
  stage fuzz build-fuzz -L fuzz
  wait_for_background build-windows

  windows_stage
fi

echo "=== all stages done (${SECONDS}s) ==="
python3 scripts/summarize-junit.py "$results"/*.xml
