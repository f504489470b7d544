#include "model/XIOElementNames.h"

#include "model/XIO.h"

XIOElementNameTables XIOElementNameTables::XforDSPModules()
{
    return { XIO::C_DSPAllowedInputIO, XIO::C_DSPAllowedOutputIO, XIO::C_DSPAllowedInputOutputIO, 9 };
}

XIOElementNameTables XIOElementNameTables::XforControlLogicBlocks()
{
    return { XIO::C_CTLAllowedInputIO, XIO::C_CTLAllowedOutputIO, XIO::C_CTLAllowedInputOutputIO, 3 };
}

XIOElementNameTables XIOElementNameTables::XforSystemComponents()
{
    return { XIO::C_SystemAllowedInputIO, XIO::C_SystemAllowedOutputIO, XIO::C_SystemAllowedInputOutputIO, 11 };
}

XIOElementNameTables XIOElementNameTables::XforDevices()
{
    return { XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO, XIO::C_DeviceAllowedInputOutputIO, 11 };
}
