#!/usr/bin/env bash
# Sets up the machine, then checks, builds and tests everything, in these stages:
#   format   every C and C++ file is formatted as .clang-format says (scripts/check-format.sh);
#   plain    the plain build (the system compiler, as a user builds it), all tests;
#   asan     the AddressSanitizer + UBSan build (clang), the tests labelled asan;
#   tsan     the ThreadSanitizer build (clang), the tests labelled tsan;
#   fuzz     the libFuzzer targets (clang, AddressSanitizer + UBSan, coverage), each for a bounded time;
#   windows  the Windows DLLs (MinGW-w64), their tests under Wine in a prefix of their own;
#   package  the Debian packages packed from the plain build (cpack), the tests labelled package:
#            lintian, the launcher and metainfo validators, the unpacked program and libraries.
# Each build is a preset of CMakePresets.json, so any stage is built and tested by hand the same way:
#   cmake --preset tsan && cmake --build --preset tsan && ctest --preset tsan
#
# Usage: scripts/test.sh [--quick | --windows]
#   --quick    only format and plain
#   --windows  format, the plain build (whose headset simulator the Windows serial tests play against)
#              and windows
#
# Every step is a job: a function run in the background under a time limit of its own, started as
# soon as the jobs it needs have passed. The builds need the processor while the tests mostly wait (on
# simulated headsets, timers, the library's threads), so the plain build runs at full priority, the
# other builds one after the other beside it at a low priority, and each stage's tests as soon as their
# build is done (the fuzzers at the lowest priority: they run for a fixed time and must not slow the
# tests that keep time). Each job writes build/test-results/<job>.log; a job that fails, dies or runs
# out of time is reported at once with the end of its log, and the jobs that need it do not run.
# ccache, when installed, caches the compilers' output from one run to the next.
set -euo pipefail
cd "$(dirname "$0")/.."
self=$PWD/scripts/test.sh

# ---- the jobs' functions ----

build() { # preset
  cmake --preset "$1" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"
  cmake --build --preset "$1" -j"$jobs"
}

tests() { # test preset
  ctest --preset "$1" -j"$jobs" --output-junit "$results/$1.xml"
}

# The Windows tests run under Wine in a prefix of their own, in a temporary folder named in
# $results/wine-prefix while it exists (so that an early end removes it too), with no display.
windows_tests() {
  local started=$SECONDS status=0 prefix
  prefix=$(bash scripts/wine-prefix.sh)
  echo "$prefix" >"$results/wine-prefix"
  echo "Wine prefix $prefix set up in $((SECONDS - started))s"
  WINEPREFIX=$prefix tests windows || status=$?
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
  local deb
  for deb in build/cpack/*.deb; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed, $(($(stat -c %s "$deb") / 1024)) KiB package"
  done
  ctest --preset plain-package -j"$jobs" --output-junit "$results/package.xml"
}

# Each job is a process of its own: this script again, given the job's function and its arguments
# (the variables above come with the environment).
if [ "${1:-}" = --job ]; then
  shift
  "$@"
  exit
fi

usage() {
  echo "usage: scripts/test.sh [--quick | --windows]" >&2
  exit 2
}
mode=all
case $# in
  0) ;;
  1) case $1 in
       --quick) mode=quick ;;
       --windows) mode=windows ;;
       *) usage ;;
     esac ;;
  *) usage ;;
esac

bash scripts/setup.sh
source scripts/headless-env.sh

root=$PWD jobs=$(nproc) launcher=$(command -v ccache || true)
export root jobs launcher
export results=$root/build/test-results
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# ---- which jobs run, what each needs ----

order=()
declare -A limit niceness needs command
job() { # name, time limit in seconds, niceness, the jobs it needs, command
  order+=("$1") limit[$1]=$2 niceness[$1]=$3 needs[$1]=$4 command[$1]=$5
}
#   name          limit s  nice  needs                      command
job format             300     0  ""                         "bash scripts/check-format.sh"
job build-plain       2400     0  ""                         "build plain"
if [ $mode = windows ]; then
  job build-windows   2400    10  ""                         "build windows"
else
  job plain           1800     0  build-plain                "tests plain"
fi
if [ $mode = all ]; then
  job package          900     0  build-plain                package_tests
  job build-asan      2400    10  ""                         "build asan"
  job asan            1800     0  build-asan                 "tests asan"
  job build-tsan      2400    10  build-asan                 "build tsan"
  job tsan            1800     0  build-tsan                 "tests tsan"
  job build-fuzz      2400    10  build-tsan                 "build fuzz"
  job fuzz            1200    15  build-fuzz                 "tests fuzz"
  job build-windows   2400    10  build-fuzz                 "build windows"
fi
if [ $mode != quick ]; then
  job windows         1800     0  "build-windows build-plain" windows_tests
fi

# ---- running them ----

declare -A state  # job → running, passed, failed or skipped
declare -A job_of # process id → job
failed=0

# Each job's process group (timeout makes one) is stopped when the script ends early.
stop_jobs() {
  local pid
  for pid in "${!job_of[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  [ ! -s "$results/wine-prefix" ] || bash scripts/wine-prefix.sh --remove "$(cat "$results/wine-prefix")" || true
}
trap stop_jobs EXIT
trap 'exit 130' INT TERM HUP

report_failure() { # job, what happened
  failed=1
  echo "=== $1 FAILED: $2 (${SECONDS}s since start); the end of its log: ===" >&2
  grep -v '^ *Start ' "$results/$1.log" | tail -n 300 >&2 || true
}

# Starts every job whose needs have all passed; a job whose need failed is skipped.
start_ready_jobs() {
  local name need ready
  for name in "${order[@]}"; do
    [ -z "${state[$name]:-}" ] || continue
    ready=1
    for need in ${needs[$name]}; do
      case ${state[$need]:-} in
        passed) ;;
        failed | skipped)
          state[$name]=skipped failed=1 ready=0
          echo "=== $name not run: $need did not pass ===" >&2
          break ;;
        *) ready=0 ;;
      esac
    done
    [ $ready = 1 ] || continue
    nice -n "${niceness[$name]}" timeout --kill-after=30 "${limit[$name]}" \
      "$self" --job ${command[$name]} </dev/null >"$results/$name.log" 2>&1 &
    job_of[$!]=$name state[$name]=running
    echo "=== $name started (${SECONDS}s) ==="
  done
}

rm -rf "$results" && mkdir -p "$results"
start_ready_jobs
while [ ${#job_of[@]} -gt 0 ]; do
  status=0
  wait -n -p pid || status=$?
  name=${job_of[$pid]}
  unset "job_of[$pid]"
  if [ $status = 0 ]; then
    state[$name]=passed
    echo "=== $name passed (${SECONDS}s) ==="
  else
    state[$name]=failed
    if [ $status = 124 ]; then
      report_failure "$name" "out of time after ${limit[$name]}s"
    elif [ $status -gt 128 ]; then
      report_failure "$name" "ended by signal $((status - 128))"
    else
      report_failure "$name" "exit status $status"
    fi
  fi
  start_ready_jobs
done

for name in plain asan tsan fuzz windows package; do
  [ "${state[$name]:-}" = passed ] || continue
  grep -E 'tests passed|Total Test time' "$results/$name.log" | sed "s/^/$name: /" || true
done
[ "${state[package]:-}" != passed ] || grep 'KiB installed' "$results/package.log" || true
echo "=== all jobs done (${SECONDS}s) ==="
if compgen -G "$results/*.xml" >/dev/null; then
  python3 scripts/summarize-junit.py "$results"/*.xml || failed=1
fi
for name in "${order[@]}"; do
  [ "${state[$name]}" = passed ] || echo "$name: ${state[$name]}" >&2
done
exit $failed
