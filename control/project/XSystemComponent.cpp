#include "project/XSystemComponent.h"

void XSystemComponent::XobjectInitialize()
{
    XConnectivityComponent::XobjectInitialize();
    xsetElementNameTables(XIOElementNames::C_SystemAllowedInputIO, XIOElementNames::C_SystemAllowedOutputIO,
                          XIOElementNames::C_SystemAllowedInputOutputIO, XIOElementNames::C_SystemTableLength);
}
