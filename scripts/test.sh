#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the plain build (the system compiler, as a user builds it), all tests;
#   2. the AddressSanitizer + UBSan build (clang), tests labelled asan;
#   3. the ThreadSanitizer build (clang), tests labelled tsan;
#   4. the libFuzzer targets (clang, AddressSanitizer + UBSan, coverage), each for a bounded time.
# Usage: scripts/test.sh [--quick]   (--quick: only step 1)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
source scripts/headless-env.sh

quick=0
[ "${1:-}" = "--quick" ] && quick=1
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

cmake -S . -B build -G Ninja
cmake --build build -j"$jobs"
stage plain build

if [ $quick -eq 0 ]; then
  cmake -S . -B build-asan -G Ninja -DSTILLPOINT_SANITIZE=address "${sanitizer_flags[@]}"
  cmake --build build-asan -j"$jobs" --target tests_asan
  stage asan build-asan -L asan

  cmake -S . -B build-tsan -G Ninja -DSTILLPOINT_SANITIZE=thread "${sanitizer_flags[@]}"
  cmake --build build-tsan -j"$jobs" --target tests_tsan
  stage tsan build-tsan -L tsan

  # Coverage instrumentation slows every test, so the fuzzers have a build of their own.
  cmake -S . -B build-fuzz -G Ninja -DSTILLPOINT_SANITIZE=address -DSTILLPOINT_FUZZ=ON -DSTILLPOINT_APP=OFF \
        "${sanitizer_flags[@]}"
  cmake --build build-fuzz -j"$jobs" --target fuzzers
  stage fuzz build-fuzz -L fuzz
fi

echo "=== all stages done (${SECONDS}s) ==="
python3 scripts/summarize-junit.py "$results"/*.xml
