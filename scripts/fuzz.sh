#!/usr/bin/env bash
# Fuzzes the decoders that take outside input (fuzz/, docs/architecture.md "Fuzzing").
#
#   scripts/fuzz.sh [seconds] [target...]
#
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers in a build folder of its own (build-fuzz, or $DRAVIK_FUZZ_BUILD_DIR), then runs
# each named target (all when none is named) for the given seconds (60 by default), starting
# from its checked-in seeds. The fuzzer goes on after a crash; every crashing input is saved in
# fuzz/reproducers/<target>/, where the normal build's replay test runs it from then on (list it
# in fuzz/pending.txt while its fault is being mended). Inputs that reach new code are kept in
# the build folder, so that a later run goes on from there; fold the useful ones into the
# seeds by hand if at all.
#
# Environment: DRAVIK_FUZZ_JOBS (parallel build jobs, 4), DRAVIK_FUZZ_ARGS (more libFuzzer
# flags, e.g. "-max_len=8192").
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${DRAVIK_FUZZ_BUILD_DIR:-$top/build-fuzz}"
jobs="${DRAVIK_FUZZ_JOBS:-4}"

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi

"$top/scripts/setup.sh" --fuzz

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDRAVIK_BUILD_TESTS=OFF -DDRAVIK_FUZZ_ENGINE=libfuzzer
fi

# Every target the fuzz folder names, in its order.
all=$(sed -n 's/^ *\([a-z_]*\) *[A-Za-z]*Fuzz\.cpp.*$/\1/p' "$top/fuzz/CMakeLists.txt")
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    read -r -a targets <<< "$(echo $all)"
fi
for t in "${targets[@]}"; do
    if ! grep -qx "$t" <<< "$all"; then
        echo "no fuzz target $t; there are: $(echo $all)" >&2
        exit 2
    fi
done

ninja -C "$build" -j "$jobs" $(printf 'fuzz_%s ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
    seeds="$top/fuzz/corpus/$t"
    found="$build/found/$t"
    crashes="$top/fuzz/reproducers/$t"
    scratch="$build/tmp/$t"
    mkdir -p "$found" "$crashes" "$scratch"
    before=$(ls "$crashes" | wc -l)
    echo "== $t: ${seconds}s"
    # One worker process that is restarted after each crash (fork mode), so that a run goes on
    # past the first fault; new inputs go to the first folder only, never into the seeds.
    # The targets' private device roots go to the scratch folder, which is emptied afterwards.
    TMPDIR="$scratch" "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -print_final_stats=0 \
        -artifact_prefix="$crashes/" ${DRAVIK_FUZZ_ARGS:-} "$found" "$seeds" \
        > "$build/$t.log" 2>&1 || true
    rm -rf "$scratch"
    after=$(ls "$crashes" | wc -l)
    if [ "$after" -gt "$before" ]; then
        echo "   $((after - before)) new reproducer(s) in fuzz/reproducers/$t (log: $build/$t.log)"
        status=1
    else
        echo "   no crash (log: $build/$t.log)"
    fi
done
exit $status
