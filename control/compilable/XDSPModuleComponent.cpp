#include "compilable/XDSPModuleComponent.h"

void XDSPModuleComponent::XobjectInitialize()
{
    XCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_DSPAllowedInputIO, XIO::C_DSPAllowedOutputIO,
                          XIO::C_DSPAllowedInputOutputIO, XIO::C_DSPTableLength);
}
