#include "program/XLibraryVersion.h"
#include "program/XProgramProfile.h"

const XProgramProfile& XgetProgramProfile()
{
    static const XProgramProfile profile { XProgramKind::controlEngine, C_LibraryVersion, true, 996, 237, true, false };
    return profile;
}
