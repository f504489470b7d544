#pragma once
// The daemon's one platform object: it holds the board logic that the entry installs and
// drives the power-on and post-start sequences through it. Timer tasks and commands reach
// the board logic through Platform::GetInstance()->GetLogic().
#include "Board/IPlatformLogic.h"
#include "program/XLibraryVersion.h"

#include <string>

class DravikPlatformLogic;

/** The daemon's own firmware version (defined here only) and the class library's version it
    reports with it. */
constexpr const char* C_DaemonFirmwareVersion = "4.10.0";
constexpr const char* C_DaemonLibraryVersion = C_LibraryVersion;

/** The boot option read as a number (blanks and a sign before the digits allowed, the
    number ends at the first non-digit); false when the text starts with no number or the
    number is beyond int. */
bool boot_option_number(const std::string& option, int& number);
/** The DSP boot mode the option's exact text chooses: "0" to "3" themselves, anything else
    4 (DSP boot off). */
int boot_mode_for_option(const std::string& option);

class Platform
{
public:
    /** The one platform, created on the first call (made by the entry before any other
        thread exists). */
    static Platform* GetInstance();

    /** Installs the board logic (not owned); null takes it away again. */
    void SetLogic(IPlatformLogic* logic) { platform_logic = logic; }
    IPlatformLogic* GetLogic() const { return platform_logic; }
    /** The installed logic as the board's own class; null when none or another kind is
        installed. */
    DravikPlatformLogic* GetDravikLogic() const;

    /** The power-on sequence on the calling thread: data model, netlist, IO task, stored
        values, control channel, boot log, network. The network set-up's result; false at
        once when no logic is installed. */
    bool power_on_init();
    /** The installed logic's post-start sequence; false when no logic is installed. */
    bool post_init();

private:
    Platform() = default;
    IPlatformLogic* platform_logic = nullptr;
};
