#!/usr/bin/env bash
# Builds the program and runs the benchmark of chenfan-cli on whole libraries.
# Arguments go to the benchmark: --rounds N (default 3), --paths N (default 100000),
# --work DIR (default /tmp/chenfan-library-bench; the tree of empty files is kept there).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CHENFAN_BUILD_DIR:-$root/build}"
CMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" bash "$root/scripts/build.sh" -DCHENFAN_BENCH=ON
"$build_dir/chenfan_library_bench" "$@"
