#pragma once
// The wall clock of a test program can be shifted, so that a test can show how periodic sends
// behave when the device's clock is set back or forward. Only the time this process reads
// changes (gettimeofday and the realtime clocks); the host's clock is never touched. A program
// that links WallClockShift.cpp reads the shifted clock; with no shift every call is passed on.
namespace dravik::test
{
/** Shifts the wall clock this process reads by the milliseconds given (0: none). */
void setWallClockShiftMs(long long shiftMs);

/** Takes the shift away when it goes. */
struct WallClockShiftReset
{
    WallClockShiftReset() = default;
    WallClockShiftReset(const WallClockShiftReset&) = delete;
    WallClockShiftReset& operator=(const WallClockShiftReset&) = delete;
    ~WallClockShiftReset() { setWallClockShiftMs(0); }
};
} // namespace dravik::test
