#include "design/XBaseDevice.h"

void XPellanorBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
}

void XDravikBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
}
