#!/usr/bin/env bash
# Measures the stack use of the daemon's threads: runs the whole suite (or the ctest arguments
# given, e.g. -R platform) on the ordinary build with DRAVIK_STACK_REPORT set, so that every
# thread of the thread wrapper records the high-water mark of its stack, and prints per thread
# name the stack asked for, the most any run of it used and what was left
# (docs/benchmarks.md, "Thread stacks"). Test failures do not stop the count.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${DRAVIK_BUILD_DIR:-$top/build}"
"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${DRAVIK_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j 4

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
(cd "$build" && DRAVIK_STACK_REPORT="$report" ctest -j 6 --timeout 300 "$@" >/dev/null) || true

# Lines: name, asked, stack size, peak. One row per name and size asked: the largest peak.
awk -F'\t' '
    { key = $1 "\t" $2; runs[key]++; if ($4 > peak[key]) { peak[key] = $4; size[key] = $3 } }
    END {
        printf "%-16s %8s %8s %8s %9s %6s\n", "thread", "asked", "size", "peak", "headroom", "runs"
        for (key in peak) {
            split(key, part, "\t")
            printf "%-16s %8d %8d %8d %8.0f%% %6d\n", part[1], part[2], size[key], peak[key],
                   100 * (size[key] - peak[key]) / size[key], runs[key]
        }
    }' "$report" | (read -r header; echo "$header"; sort)
