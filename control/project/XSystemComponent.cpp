#include "project/XSystemComponent.h"

void XSystemComponent::XobjectInitialize()
{
    XConnectivityComponent::XobjectInitialize();
    xsetIOElementNameTables(XIOElementNameTables::XforSystemComponents());
}
