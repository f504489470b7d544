#include "program/XProgramProfile.h"

// The upgrade tool carries an older edition of the text tables and writes no log lines
// to standard output.
const XProgramProfile& XgetProgramProfile()
{
    static const XProgramProfile profile { XProgramKind::upgradeTool, "4.8.0_Test4", false, 991, 234 };
    return profile;
}
