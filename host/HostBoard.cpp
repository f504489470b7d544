#include "HostBoard.h"

#include "board/XDeviceIo.h"
#include "board/XNetInterface.h"
#include "board/XSystemClock.h"
#include "micro/SimulatedMicro.h"
#include "sharc/SimSharcCores.h"
#include "net/HostNetwork.h"
#include "rtc/HostClock.h"
#include "shell/HostShellRunner.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dravik::host
{
namespace
{
const char* const C_RtcDevice = "/dev/rtc0";

HostInterfaceAnswerer& interfaceAnswerer()
{
    static HostInterfaceAnswerer answerer;
    return answerer;
}

std::mutex& installLock()
{
    static std::mutex lock;
    return lock;
}

bool installed = false;
/** Whether this process simulates the board's microcontroller and DSP cores. */
bool ownsDevices = false;
} // namespace

bool hostBoardSelected()
{
    if (const char* board = std::getenv("DRAVIK_BOARD"); board != nullptr && *board != 0)
        return std::strcmp(board, "sim") == 0;
#if defined(__arm__) || defined(__aarch64__)
    return false;
#else
    return true;
#endif
}

HostShellRunner& hostShellRunner()
{
    static HostShellRunner runner;
    return runner;
}

/** The parts every program on the simulated board needs, whether or not it owns the board's
    devices. */
static void installProgramParts()
{
    // The shell: every command line recorded and answered without touching the host.
    dravik::io::setShellRunner(&hostShellRunner());
    // The real-time clock, the scheduler's tick source; its time lives under $DRAVIK_ROOT/sim/.
    dravik::io::registerSimulatedDevice(C_RtcDevice, &openSimulatedRtc);
    // The system clock that the device's "date -s" sets; the host's own clock is never changed.
    dravik::clock::setSystemTimeSource(&HostClock::systemNow);
    // The device's "eth0": addresses as its commands set them, a stable MAC address.
    dravik::net::setInterfaceAnswerer(&interfaceAnswerer());
}

void installHostBoard()
{
    std::lock_guard<std::mutex> guard(installLock());
    if (installed)
        return;
    installProgramParts();

    // The board microcontroller on "/dev/i2c-1".
    installSimulatedMicro();
    // The DSP cores, answering through the shared memory file $DRAVIK_ROOT/dev/mem.
    installSimulatedSharcCores();

    installed = true;
    ownsDevices = true;
}

void installHostBoardBesideDaemon()
{
    std::lock_guard<std::mutex> guard(installLock());
    if (installed)
        return;
    installProgramParts();
    installed = true;
}

void uninstallHostBoard()
{
    std::lock_guard<std::mutex> guard(installLock());
    if (!installed)
        return;

    // The DSP cores keep running while any mapping of the daemon may live; they stop at exit.

    if (ownsDevices)
        uninstallSimulatedMicro();
    ownsDevices = false;

    dravik::net::setInterfaceAnswerer(nullptr);
    dravik::clock::setSystemTimeSource(nullptr);
    dravik::io::registerSimulatedDevice(C_RtcDevice, nullptr);
    dravik::io::setShellRunner(nullptr);
    installed = false;
}
} // namespace dravik::host
