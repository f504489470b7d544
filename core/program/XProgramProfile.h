#pragma once
// The constants in which the three programs built on this library differ. Each program
// links exactly one definition of XgetProgramProfile() (core/program/Profile_*.cpp).

enum class XProgramKind
{
    controlEngine,
    daemon,
    upgradeTool
};

struct XProgramProfile
{
    XProgramKind kind;
    /** Version text of the build: the own identity's version and the XML header's XML_APP_VERSION. */
    const char* softwareVersion;
    /** Whether log lines that do not go to the log file go to standard output. */
    bool logToStandardOutput;
    /** Edition of the text tables: number of label and tooltip rows this program carries. */
    int labelTextRows;
    int tooltipRows;
    /** Whether the UDP fall-backs of the network set-up and remote reset requests go once more
        to 255.255.255.255 after the broadcast on every interface. */
    bool fallbackBroadcastToEveryNetwork;
    /** Whether pooled Dravik connections pace their periodic message by the wall clock (a
        clock set back holds the next send back until it has caught up, one set forward sends
        at once) instead of the monotonic clock. */
    bool periodicSendByWallClock;
};

const XProgramProfile& XgetProgramProfile();
