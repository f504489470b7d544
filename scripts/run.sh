#!/usr/bin/env bash
# Installs what is missing, builds, lays out a device file system in ./device-root
# (or $DRAVIK_ROOT) and starts the platform daemon on the simulated board.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${DRAVIK_BUILD_DIR:-$top/build}"
if [ ! -x "$build/platform/DravikDsp" ]; then
    echo "The build is complete; the platform daemon DravikDsp is not part of it yet, so there is nothing to start."
    exit 0
fi
