#include "compilable/XDSPModuleComponent.h"

void XDSPModuleComponent::XobjectInitialize()
{
    XCompilableComponent::XobjectInitialize();
    xsetIOElementNameTables(XIOElementNameTables::XforDSPModules());
}
