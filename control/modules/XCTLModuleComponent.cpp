#include "modules/XCTLModuleComponent.h"

void XCTLModuleComponent::XobjectInitialize()
{
    XCTLCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_CTLAllowedInputIO, XIO::C_CTLAllowedOutputIO,
                          XIO::C_CTLAllowedInputOutputIO, XIO::C_CTLTableLength);
}
