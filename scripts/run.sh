#!/usr/bin/env bash
# Installs what is missing, builds, lays out a device file system in ./device-root (or
# $DRAVIK_ROOT) with the programs in its "/root", and starts the platform daemon there on the
# simulated board. The daemon starts the control engine and hands over to the upgrade tool
# itself, exactly as on the board. Stop it with Ctrl-C.
#
# DRAVIK_BOOT_OPTION chooses the boot option (default 0: the DSP cores boot, watchdog off).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="${DRAVIK_BUILD_DIR:-$top/build}"
# Only the programs: the tests are the other command's business.
"$top/scripts/build.sh" DravikDsp DravikUpgrade2
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^DravikControlDevice:'; then
    "$top/scripts/build.sh" DravikControlDevice
fi
root="${DRAVIK_ROOT:-$top/device-root}"
boot="${DRAVIK_BOOT_OPTION:-0}"

if [ ! -x "$build/platform/DravikDsp" ]; then
    echo "The build holds no DravikDsp program, so there is nothing to start." >&2
    exit 1
fi

mkdir -p "$root/root/data" "$root/root/tmp" "$root/etc" "$root/dev"
root="$(cd "$root" && pwd)"
# Copies, not links: the simulated board runs only programs that lie inside the device root.
for program in platform/DravikDsp upgrade/DravikUpgrade2 control/DravikControlDevice; do
    if [ -x "$build/$program" ]; then
        cp -f "$build/$program" "$root/root/"
    fi
done
if [ ! -x "$root/root/DravikControlDevice" ]; then
    echo "Note: the build holds no DravikControlDevice, so the daemon runs without the control engine."
fi

cat <<TEXT
Device file system: $root (its "/root" is the daemon's working folder)
Starting DravikDsp $boot on the simulated board. Once it has booted it listens on localhost:
  Dravik protocol       TCP 19150 (control), TCP 19151 (updates), UDP 19153 (heartbeats)
  text control protocol TCP 10007, for example:
      printf 'DEVINFO\r' | nc -q 1 127.0.0.1 10007
Its log is $root/root/tmp/orvane.log; every shell command it gives is in $root/sim/shell.log.
TEXT

cd "$root/root"
export DRAVIK_ROOT="$root" DRAVIK_BOARD=sim
exec ./DravikDsp "$boot"
