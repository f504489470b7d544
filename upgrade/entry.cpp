#include "entry.h"

#include "comm.h"
#include "network.h"

#include "HostBoard.h"
#include "board/XMicroFirmware.h"
#include "foundation/XDevicePath.h"
#include "program/XProgramProfile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* C_toolVersion = "2.2";
}

void usage()
{
    std::printf("Usage:   DravikUpgrade2 <mode: 0=mb  1=io/fp  2=io package> <filename> <dev model> <dev version> "
                "<current fw version>\r\n");
    std::fflush(stdout);
}

unsigned char upgrade_mode(const char* text)
{
    return static_cast<unsigned char>(std::strtoll(text, nullptr, 10));
}

int upgrade_main(int argc, char** argv)
{
    std::printf("DravikUpgrade2 Ver: %s   JUCE Ver: %s\n", C_toolVersion, XgetProgramProfile().softwareVersion);
    std::fflush(stdout);
    if (argc < 6)
    {
        usage();
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);

    if (dravik::host::hostBoardSelected())
        dravik::host::installHostBoard();
    // The daemon runs in the device's "/root" and hands over its working folder with the
    // exec; relative paths ("./tmp/...") are taken from there.
    const juce::String home = XgetDevicePath("/root");
    if (::chdir(home.toRawUTF8()) != 0)
        std::printf("Cannot change to %s\n", home.toRawUTF8());

    comm_write(0, dravik::micro::C_cmdHostStarted, nullptr, 0);
    const std::uint8_t watchdogOff = dravik::micro::C_watchdogDisable;
    comm_write(0, dravik::micro::C_cmdWatchdog, &watchdogOff, 1);

    Network::GetInstance()->start(true, argv[3], argv[4], upgrade_mode(argv[1]), argv[2], argv[5]);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1000));
}
