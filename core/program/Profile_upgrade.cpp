#include "program/XProgramProfile.h"

// The upgrade tool carries an older edition of the text tables, writes no log lines to
// standard output, broadcasts the UDP fall-backs of the network set-up and reset requests on
// every interface only, and paces the periodic message of its Dravik connections by the wall
// clock.
const XProgramProfile& XgetProgramProfile()
{
    static const XProgramProfile profile { XProgramKind::upgradeTool, "4.8.0_Test4", false, 991, 234, false, true };
    return profile;
}
