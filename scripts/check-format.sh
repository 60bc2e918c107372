#!/usr/bin/env bash
# Fails when any C++ file of the tree differs from what .clang-format makes of it.
# Runs first in the test script, before anything is built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ ${#files[@]} -eq 0 ]; then
    echo "format check: no C++ files"
    exit 0
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
    echo "format check: FAILED (run: clang-format -i <file> on the files named above)" >&2
    exit 1
fi
echo "format check: ${#files[@]} files formatted as .clang-format says"
