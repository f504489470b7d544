#include "compilable/XDSPModuleComponent.h"

void XDSPModuleComponent::XobjectInitialize()
{
    XCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIOElementNames::C_DSPAllowedInputIO, XIOElementNames::C_DSPAllowedOutputIO,
                          XIOElementNames::C_DSPAllowedInputOutputIO, XIOElementNames::C_DSPTableLength);
}
