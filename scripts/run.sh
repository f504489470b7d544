#!/usr/bin/env bash
# Installs what is missing, builds, lays out a device file system in ./device-root (or
# $DRAVIK_ROOT) with the programs in its "/root", and starts the platform daemon there on the
# simulated board. The daemon starts the control engine and hands over to the upgrade tool
# itself, exactly as on the board. Stop it with Ctrl-C.
#
# DRAVIK_BOOT_OPTION chooses the boot option (default 0: the DSP cores boot, watchdog off).
# DRAVIK_RUN_PREBUILT=1 installs and builds nothing: the programs are taken as the build folder
# ($DRAVIK_BUILD_DIR, default ./build) holds them, as a test of this command does.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${DRAVIK_BUILD_DIR:-$top/build}"
if [ "${DRAVIK_RUN_PREBUILT:-0}" != 1 ]; then
    "$top/scripts/setup.sh"
    # Only the programs: the tests are the other command's business.
    "$top/scripts/build.sh" DravikDsp DravikUpgrade2 DravikControlDevice
fi
root="${DRAVIK_ROOT:-$top/device-root}"
boot="${DRAVIK_BOOT_OPTION:-0}"

for program in platform/DravikDsp control/DravikControlDevice; do
    if [ ! -x "$build/$program" ]; then
        echo "The build holds no $(basename "$program") program, so the device cannot start." >&2
        exit 1
    fi
done

mkdir -p "$root/root/data" "$root/root/tmp" "$root/etc" "$root/dev"
root="$(cd "$root" && pwd)"
# Copies, not links: the simulated board runs only programs that lie inside the device root.
for program in platform/DravikDsp upgrade/DravikUpgrade2 control/DravikControlDevice; do
    if [ -x "$build/$program" ]; then
        cp -f "$build/$program" "$root/root/"
    fi
done

cat <<TEXT
Device file system: $root (its "/root" is the daemon's working folder)
Starting DravikDsp $boot on the simulated board. Once it has booted it listens on localhost:
  Dravik protocol       TCP 19150 (control), TCP 19151 (updates), UDP 19153 (heartbeats)
  text control protocol TCP 10007, for example:
      printf 'DEVINFO\r' | nc -q 1 127.0.0.1 10007
Its log is $root/root/tmp/orvane.log; every shell command it gives is in $root/sim/shell.log.
The daemon starts the control engine DravikControlDevice beside it; the engine's lines appear
here among the daemon's ("Received check command" once the daemon has checked it), its process
number is in $root/root/tmp/DravikControlDevice.pid, and it listens on UDP 19153 too:
      ps -p "\$(cat $root/root/tmp/DravikControlDevice.pid)" -o pid,ni,cmd
A control schematic deployed to "/root/data/ProjectControlSchematic.xml" with the controller
enabled ("/Dev/Controller/Enable" = 1, then "/Dev/NetlistRun") runs there; its "/CTL/" values are
read and written through the daemon on TCP 19150.
TEXT

cd "$root/root"
export DRAVIK_ROOT="$root" DRAVIK_BOARD=sim
# On the board the daemon never ends; here Ctrl-C ends it, and the engine it started in the
# background (which a background start leaves deaf to Ctrl-C) is stopped with it, as it is
# when the daemon ends any other way (killed, crashed), so that no engine is left running on
# this machine. The pid file is checked against the engine this device root started: the
# process name alone cannot tell, the kernel keeps only its first 15 characters.
# The kernel shows the program's path with every link resolved.
engine="$(pwd -P)/DravikControlDevice"
is_engine() {
    local exe
    exe="$(readlink "/proc/$1/exe" 2>/dev/null || true)"
    # A program file replaced while it runs is shown with this mark.
    exe="${exe% (deleted)}"
    [ -n "$exe" ] && [ "$exe" = "$engine" ]
}
stop_engine() {
    local pid waited=0
    pid="$(cat tmp/DravikControlDevice.pid 2>/dev/null || true)"
    case "$pid" in
        '' | *[!0-9]*) return 0 ;;
    esac
    is_engine "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    # UDP 19153 and "/ctl_shm" are free once the run command has ended.
    while is_engine "$pid" && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if is_engine "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    return 0
}
trap stop_engine EXIT
trap 'exit 130' INT TERM HUP
./DravikDsp "$boot"
