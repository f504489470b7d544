#pragma once
// The simulated board as a whole: what a program on a development machine installs, before
// anything opens a device or runs a shell command, in place of the board's hardware.
namespace dravik::host
{
class HostShellRunner;

/** True when the programs run on the simulated board: DRAVIK_BOARD=sim, or, without the
    variable, on any machine that is not the board's ARM processor. */
bool hostBoardSelected();

/** Installs every simulated part of the board: the shell runner, the real-time clock
    "/dev/rtc0", the system clock, the network interface, the board microcontroller and the DSP cores. Calling it
    again changes nothing. */
void installHostBoard();

/** What a program started beside the daemon installs: the shell runner, the real-time clock,
    the system clock and the network interface, but not the board microcontroller nor the DSP
    cores. Those are the board's one set of hardware, simulated in the daemon's process; a
    second set would power the shared memory file up again (every core back in reset, the
    rings emptied under the daemon's feet) and take the daemon's commands from it. Calling it
    again, or after installHostBoard, changes nothing. */
void installHostBoardBesideDaemon();

/** Takes the simulated parts away again (for tests that install it in a fixture). */
void uninstallHostBoard();

/** The shell runner installed by installHostBoard (tests set its reboot action). */
HostShellRunner& hostShellRunner();
} // namespace dravik::host
