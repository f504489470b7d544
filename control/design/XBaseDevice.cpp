#include "design/XBaseDevice.h"

void XPellanorBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetElementNameTables(XIOElementNames::C_DeviceAllowedInputIO, XIOElementNames::C_DeviceAllowedOutputIO,
                          XIOElementNames::C_DeviceAllowedInputOutputIO, XIOElementNames::C_DeviceTableLength);
}

void XDravikBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetElementNameTables(XIOElementNames::C_DeviceAllowedInputIO, XIOElementNames::C_DeviceAllowedOutputIO,
                          XIOElementNames::C_DeviceAllowedInputOutputIO, XIOElementNames::C_DeviceTableLength);
}
