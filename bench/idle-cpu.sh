#!/usr/bin/env bash
# CPU time of an idle DravikDsp on the simulated board, per thread: starts the daemon with boot
# option 0 in a temporary device root (as scripts/run.sh lays one out), waits until it has
# finished its start and a few seconds more, then reads every thread's run time
# (/proc/<pid>/task/<tid>/schedstat, nanoseconds on a CPU) at the start and at the end of the
# window and prints each thread's share of one core, the threads of one name added up, and the
# process's resident memory at the end.
#
#   bench/idle-cpu.sh [--binary build/platform/DravikDsp] [--seconds 30] [--netlist]
#
# --netlist places a netlist of 16 gain parameters and 16 text control objects on them and
# keeps one text control connection subscribed to all of them, so that the DSP handler polls
# the cores as it does in service. The daemon's ports are fixed, so the script runs itself in a
# network namespace of its own (tests/support/netns-run.sh; needs root or user namespaces).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
binary="$top/build/platform/DravikDsp"
seconds=30
netlist=0
while [ $# -gt 0 ]; do
    case "$1" in
        --binary) binary="$(realpath "$2")"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --netlist) netlist=1; shift ;;
        *) echo "unknown argument $1" >&2; exit 1 ;;
    esac
done
if [ -z "${DRAVIK_IDLE_CPU_INSIDE:-}" ]; then
    export DRAVIK_IDLE_CPU_INSIDE=1
    args=(--binary "$binary" --seconds "$seconds")
    [ "$netlist" = 1 ] && args+=(--netlist)
    exec "$top/tests/support/netns-run.sh" bash "$0" "${args[@]}"
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/dravik_idle_XXXXXX")"
pid=""
holder=""
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/root/data" "$root/root/tmp" "$root/etc" "$root/dev"

if [ "$netlist" = 1 ]; then
    # The netlist and the control objects, as the side-by-side benchmark lays them out.
    python3 - "$root/root/data" <<'PY'
import struct, sys
folder = sys.argv[1]
keys = ["/DSP/Gain_0/12/0/%d/0/9" % i for i in range(16)]
f = bytearray(40960)
images = [bytes([0, 1, 0xAA, 0xBB, 1, 2, 3, 4]), bytes([0, 0, 0xCC, 0xDD, 5, 6, 7, 8])]
for core, at in enumerate((0, 8192)):
    f[at:at + len(images[core])] = images[core]
    f[at + 8188:at + 8190] = struct.pack(">H", len(images[core]))
for i in range(2048):
    f[16384 + 2 * i:16386 + 2 * i] = struct.pack(">H", 12 if i == 0 else 0xFFFF)
    f[20480 + 2 * i:20482 + 2 * i] = struct.pack(">H", 0x005 if i == 0 else 0xFFFF)
f[24576:40960] = b"\xff" * (40960 - 24576)
f += "".join(k + ":0;" for k in keys).encode()
open(folder + "/dravik_netlist", "wb").write(f)
t = bytearray(struct.pack(">H", 16))
for i, k in enumerate(keys):
    r = bytearray(128)
    name = ("G%d" % i).encode()
    r[0:len(name)] = name
    r[33] = 3 << 2
    r[36:48] = struct.pack(">iii", 1, -1000, 1000)
    r[48:48 + len(k)] = k.encode()
    r[112:128] = b"\xff" * 16
    t += r
open(folder + "/dravik_thirdparty", "wb").write(t)
PY
fi

cd "$root/root"
DRAVIK_ROOT="$root" HOME="$root" DRAVIK_BOARD=sim DRAVIK_MAC=02-11-22-33-44-55 DRAVIK_NET_IF=lo \
    "$binary" 0 >"$root/console.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
    grep -q "Network Upgrade File not found" "$root/console.log" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q "Network Upgrade File not found" "$root/console.log"; then
    echo "the daemon did not finish its start" >&2
    tail -20 "$root/console.log" >&2
    exit 1
fi
if [ "$netlist" = 1 ]; then
    # One text control client subscribed to every object, kept open for the window.
    {
        for i in $(seq 0 15); do printf 'SUBSCRIBE G%d\r' "$i"; done
        sleep $((seconds + 30))
    } | nc -q 1 127.0.0.1 10007 >/dev/null &
    holder=$!
fi
sleep 5

sample() {
    for task in /proc/"$pid"/task/*; do
        local tid name run
        tid="${task##*/}"
        name="$(cat "$task/comm" 2>/dev/null)" || continue
        run="$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" || continue
        [ "$tid" = "$pid" ] && name="$name (main)"
        printf '%s\t%s\t%s\n' "$tid" "$run" "$name"
    done
}
before="$(sample)"
start_ns=$(date +%s%N)
sleep "$seconds"
after="$(sample)"
end_ns=$(date +%s%N)
rss="$(grep VmRSS /proc/"$pid"/status | awk '{print $2}')"

echo "DravikDsp $binary, idle for ${seconds} s$([ "$netlist" = 1 ] && echo ", netlist of 16 keys subscribed"); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %8s\n' "thread (count)" "% core"
awk -F'\t' -v window=$((end_ns - start_ns)) -v rss="$rss" '
    NR == FNR { start[$1] = $2; next }
    {
        used = $2 - ($1 in start ? start[$1] : 0)
        share[$3] += used
        count[$3]++
        total += used
    }
    END {
        for (name in share)
            printf "%-28s %8.2f\n", name " (" count[name] ")", 100 * share[name] / window | "sort"
        close("sort")
        printf "%-28s %8.2f\n", "all threads", 100 * total / window
        printf "resident memory %.1f MB\n", rss / 1024
    }' <(printf '%s\n' "$before") <(printf '%s\n' "$after")
