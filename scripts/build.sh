#!/usr/bin/env bash
# Configures and builds into ./build (or $DRAVIK_BUILD_DIR): everything, or the targets named.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${DRAVIK_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${DRAVIK_BUILD_TYPE:-Release}" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "$build" -j "$(nproc)" --target "$@"
else
    cmake --build "$build" -j "$(nproc)"
fi
