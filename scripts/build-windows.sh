#!/usr/bin/env bash
# Builds hedlink.dll and QmxCalcDll.dll for 64-bit Windows into build-windows/bin (with their import
# libraries and .def files), cross-compiled with MinGW-w64 (the preset windows). Extra arguments go to
# cmake --build, e.g. --target hedlink. The tests in the same tree run under Wine (scripts/test.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset windows "${launcher[@]}"
cmake --build --preset windows -j"$(nproc)" "$@"
