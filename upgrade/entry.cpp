#include "entry.h"

#include "comm.h"
#include "network.h"

#include "HostBoard.h"
#include "board/XMicroFirmware.h"
#include "foundation/XDevicePath.h"
#include "program/XProgramProfile.h"

#include <cctype>
#include <csignal>
#include <cstdio>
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
    // The digits are reduced as they are read, so that a number of any length gives its own
    // value modulo 256 rather than the end of a range it overran.
    const char* at = text;
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    unsigned int value = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        value = (value * 10 + static_cast<unsigned int>(*at - '0')) % 256;
    return static_cast<unsigned char>(negative ? (256 - value) % 256 : value);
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
