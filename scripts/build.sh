#!/usr/bin/env bash
# Set-up and build only: installs missing Debian packages, configures and builds in build/.
# Leaves build/chenfan (the window program) and build/chenfan-cli (the command-line converter).
# Extra arguments are passed to CMake's configure step (e.g. -DCHENFAN_SANITIZE=address).
# Warnings are errors in every build this script makes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CHENFAN_BUILD_DIR:-$root/build}"

bash "$root/scripts/deps.sh"
# A compiler cache, where the machine has one, makes a build of unchanged files quick, also in
# another clone of the tree (paths are taken relative to it).
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi

if [ ! -f "$build_dir/CMakeCache.txt" ] || [ $# -gt 0 ] ||
    ! grep -q '^CHENFAN_WERROR:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
        -DCHENFAN_WERROR=ON "$@"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
