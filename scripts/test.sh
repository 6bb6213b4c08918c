#!/usr/bin/env bash
# Sets up the machine, checks the formatting of every C and C++ file (scripts/check-format.sh), builds
# everything and runs every test:
#   1. the plain build (the system compiler, as a user builds it), all tests;
#   2. the AddressSanitizer + UBSan build (clang), tests labelled asan;
#   3. the ThreadSanitizer build (clang), tests labelled tsan;
#   4. the libFuzzer targets (clang, AddressSanitizer + UBSan, coverage), each for a bounded time;
#   5. the Windows DLLs (MinGW-w64), their tests run under Wine in a prefix of their own;
#   6. the Debian packages packed from the plain build (cpack), tests labelled package: lintian, the
#      launcher and metainfo validators, the unpacked program and the unpacked libraries.
# Each build is a preset of CMakePresets.json (plain, asan, tsan, fuzz, windows, package), so any of them
# can be built by hand the same way: cmake --preset asan && cmake --build --preset asan.
# Usage: scripts/test.sh [--quick | --windows]   (--quick: only step 1; --windows: the plain build, whose
# headset simulator the Windows serial tests play against, and step 5)
#
# Most tests spend their time waiting (on simulated headsets, timers, the library's threads), and
# building takes most of the processor time. So everything runs side by side:
#   - the sanitizer, fuzz and Windows builds, one after the other from the start, beside the plain
#     build, at a low processor priority (nice 10);
#   - each stage's tests as soon as its build is done, beside the stages still running (the fuzzers
#     at nice 15: they run for a fixed time and must not slow the tests that keep time).
# Each build's output goes to <build dir>.log, each stage's to build/test-results/<stage>.log; a log is
# shown when its build or its tests fail.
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

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# Background jobs run in process groups of their own, so that an early end stops them all.
# The Windows tests run under Wine, in a prefix of their own in a temporary folder (named in
# $results/wine-prefix while it exists), with no display.
groups=()
stop_background() {
  local group
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  [ ! -s "$results/wine-prefix" ] || bash scripts/wine-prefix.sh --remove "$(cat "$results/wine-prefix")" || true
}
trap stop_background EXIT

windows_tests() {
  local started=$SECONDS status=0 prefix
  prefix=$(bash scripts/wine-prefix.sh)
  echo "$prefix" >"$results/wine-prefix"
  echo "Wine prefix $prefix set up in $((SECONDS - started))s"
  WINEPREFIX=$prefix ctest --preset windows -j"$jobs" --output-junit "$results/windows.xml" || status=$?
  bash scripts/wine-prefix.sh --remove "$prefix"
  rm -f "$results/wine-prefix"
  return $status
}

# The Debian packages, packed from the plain build (optimised, installed under /usr, stripped), and
# their checks. scripts/package.sh makes the same packages from a build of their own with Debian's
# compiler flags.
package_tests() {
  rm -f build/cpack/*.deb
  (cd build && cpack -G DEB)
  for deb in build/cpack/*.deb; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed, $(($(stat -c %s "$deb") / 1024)) KiB package"
  done
  ctest --preset plain-package -j"$jobs" --output-junit "$results/package.xml"
}

run_tests() { # stage (its test preset)
  case $1 in
    windows) windows_tests ;;
    package) package_tests ;;
    *) ctest --preset "$1" -j"$jobs" --output-junit "$results/$1.xml" ;;
  esac
}

rm -rf "$results" && mkdir -p "$results"
cmake --preset plain

if [ $quick -eq 1 ]; then
  cmake --build --preset plain -j"$jobs"
  run_tests plain
elif [ $windows_only -eq 1 ]; then
  cmake --build --preset plain -j"$jobs"
  cmake --preset windows
  cmake --build --preset windows -j"$jobs"
  run_tests windows
else
  state=$results/state started_at=$(date +%s)
  mkdir -p "$state"
  export root results jobs state started_at
  elapsed() { echo "$(($(date +%s) - started_at))s since start"; }
  # Waits for <name>.built (its exit status); shows the end of the build's log when it failed.
  wait_built() {
    while [ ! -s "$state/$1.built" ]; do sleep 1; done
    [ "$(cat "$state/$1.built")" = 0 ] && return 0
    local log=build-$1.log
    echo "=== building $1 failed; the end of $log: ===" >&2
    tail -n 60 "$log" >&2
    return 1
  }
  # Lowers the processor priority of this process and of what it starts. Each background job is a
  # session of its own, and where the kernel groups processes by session (autogroups) niceness only
  # counts within a group, so the group's own niceness is set too.
  lower_priority() {
    renice -n "$1" -p $$ >/dev/null
    [ ! -w /proc/self/autogroup ] || echo "$1" >/proc/self/autogroup 2>/dev/null || true
  }
  functions="$(declare -f elapsed wait_built windows_tests package_tests run_tests lower_priority)"

  # The other builds, one after the other; each leaves <preset>.built with its exit status (after a
  # failed build the later ones are not tried).
  setsid -w bash -c "$functions"'
    lower_priority 10
    status=0
    for preset in asan tsan fuzz windows; do
      if [ $status -eq 0 ]; then
        { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs"; } >"build-$preset.log" 2>&1 ||
          status=$?
      fi
      echo $status >"$state/$preset.built"
    done' &
  groups+=($!)

  # The plain build in the foreground, at full priority (the builds above use what it leaves idle).
  cmake --build --preset plain -j"$jobs"
  echo 0 >"$state/plain.built"

  # Each stage waits for its build, then runs its tests beside the stages still running; it leaves
  # <stage>.tested with the exit status of its tests.
  stage_in_background() { # stage, build to wait for, niceness
    setsid -w bash -c "$functions"'
      stage=$1 build=$2 niceness=$3
      wait_built "$build" || { echo 1 >"$state/$stage.tested"; exit 1; }
      echo "=== $stage tests started ($(elapsed)) ==="
      status=0
      lower_priority "$niceness"
      run_tests "$stage" >"$results/$stage.log" 2>&1 || status=$?
      echo $status >"$state/$stage.tested"
      echo "=== $stage tests ended with status $status ($(elapsed)) ==="' stage "$@" &
    groups+=($!)
  }
  stage_in_background plain plain 0
  stage_in_background asan asan 0
  stage_in_background tsan tsan 0
  stage_in_background fuzz fuzz 15
  stage_in_background windows windows 0
  stage_in_background package plain 0

  failed=0
  for stage in plain asan tsan fuzz windows package; do
    while [ ! -s "$state/$stage.tested" ]; do sleep 1; done
    if [ "$(cat "$state/$stage.tested")" = 0 ]; then
      grep -E 'tests passed|Total Test time' "$results/$stage.log" | sed "s/^/$stage: /"
    else
      failed=1
      echo "=== $stage tests failed; their output: ===" >&2
      [ ! -f "$results/$stage.log" ] || grep -v '^ *Start ' "$results/$stage.log" | tail -n 300 >&2
    fi
  done
  grep 'KiB installed' "$results/package.log" || true
  [ $failed -eq 0 ] || exit 1
fi

echo "=== all stages done (${SECONDS}s) ==="
python3 scripts/summarize-junit.py "$results"/*.xml
