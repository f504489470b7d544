#include "project/XSystemComponent.h"

void XSystemComponent::XobjectInitialize()
{
    XConnectivityComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_SystemAllowedInputIO, XIO::C_SystemAllowedOutputIO,
                          XIO::C_SystemAllowedInputOutputIO, XIO::C_SystemTableLength);
}
