#!/usr/bin/env bash
# Fails when a C or C++ source or header is not formatted as .clang-format says (clang-format 14).
# Usage: scripts/check-format.sh           (reformat a file with: clang-format -i FILE)
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror
else
  find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
    -print0 | xargs -0 -r clang-format --dry-run -Werror
fi
