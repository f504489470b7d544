#!/usr/bin/env bash
# Builds the tests with sanitizers and runs the whole suite under them:
#
#   bash scripts/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   bash scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/
#   bash scripts/sanitize.sh           both, one after the other
#
# Arguments after the kind go to ctest (for example -R TcpServer). Reports that come from
# third-party code are suppressed by name in tests/sanitizers/ (one file per sanitizer); any
# other report fails the run. Every process (the test programs and the programs they start)
# writes its address, leak and thread reports to <build>/sanitizer-reports/, and they are
# printed at the end. Undefined-behaviour reports of the address build go to standard error
# instead (g++'s runtime ignores log_path when both sanitizers are linked); the first one
# halts the process, so its test fails and ctest prints it.
#
# DRAVIK_SANITIZE_TARGETS="core_net_tests e2e_tests ..." builds only those test programs (and
# what they need) and runs only their cases (each program's cases carry its name as their
# label); unset, everything is built and run. A full instrumented build takes long, and a
# fault is best confirmed in the program that shows it.
#
# Limits of the waits are stretched (DRAVIK_TEST_TIME_SCALE, default 5 here) since instrumented
# code is several times slower. DRAVIK_SANITIZE_BUILD_JOBS sets the parallel compiles (default 3),
# DRAVIK_SANITIZE_JOBS the parallel tests (default 4): the instrumented builds and runs are heavy
# and the machine may be shared.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
supp="$top/tests/sanitizers"

kinds=()
case "${1:-}" in
    address | thread) kinds=("$1"); shift ;;
    "" | -*) kinds=(address thread) ;;
    *) echo "usage: $0 [address|thread] [ctest arguments...]" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh"

build_jobs="${DRAVIK_SANITIZE_BUILD_JOBS:-3}"
jobs="${DRAVIK_SANITIZE_JOBS:-4}"
export DRAVIK_TEST_TIME_SCALE="${DRAVIK_TEST_TIME_SCALE:-5}"
failed=()

for kind in "${kinds[@]}"; do
    case "$kind" in
        address) build="$top/build-asan" ;;
        thread) build="$top/build-tsan" ;;
    esac
    echo "=== $kind: building in $build"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_SANITIZE="$kind" >/dev/null
    selection=()
    if [ -n "${DRAVIK_SANITIZE_TARGETS:-}" ]; then
        read -r -a targets <<<"$DRAVIK_SANITIZE_TARGETS"
        cmake --build "$build" -j "$build_jobs" --target "${targets[@]}"
        selection=(-L "^($(IFS='|'; echo "${targets[*]}"))\$")
    else
        cmake --build "$build" -j "$build_jobs"
    fi

    reports="$build/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    # Reports go to files named after the program and its process ID, so that none is lost
    # with the output of a program that a test started and only reads.
    common="log_path=$reports/report:log_exe_name=1"
    (
        if [ "$kind" = address ]; then
            export ASAN_OPTIONS="$common:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:suppressions=$supp/address.supp"
            export LSAN_OPTIONS="suppressions=$supp/leak.supp:print_suppressions=0"
            export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1:suppressions=$supp/undefined.supp"
        else
            export TSAN_OPTIONS="$common:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$supp/thread.supp"
        fi
        cd "$build"
        ctest --output-on-failure -j "$jobs" --timeout 1200 "${selection[@]}" "$@"
    ) || failed+=("$kind: failing tests")

    shopt -s nullglob
    found=("$reports"/*)
    shopt -u nullglob
    if [ ${#found[@]} -gt 0 ]; then
        for report in "${found[@]}"; do
            echo "=== $kind report $(basename "$report")"
            cat "$report"
        done
        failed+=("$kind: ${#found[@]} report(s) in $reports")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    printf 'sanitize: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "sanitize: ${kinds[*]}: clean"
