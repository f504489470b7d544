#include "design/XBaseDevice.h"

void XPellanorBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetIOElementNameTables(XIOElementNameTables::XforDevices());
}

void XDravikBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetIOElementNameTables(XIOElementNameTables::XforDevices());
}
