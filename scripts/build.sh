#!/usr/bin/env bash
# Configures and builds everything into ./build (or $DRAVIK_BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${DRAVIK_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${DRAVIK_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$(nproc)"
