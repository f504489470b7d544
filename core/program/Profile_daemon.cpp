#include "program/XProgramProfile.h"

const XProgramProfile& XgetProgramProfile()
{
    static const XProgramProfile profile { XProgramKind::daemon, "4.9.0", true, 996, 237 };
    return profile;
}
