#include "modules/XCTLModuleComponent.h"

void XCTLModuleComponent::XobjectInitialize()
{
    XCTLCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIOElementNames::C_CTLAllowedInputIO, XIOElementNames::C_CTLAllowedOutputIO,
                          XIOElementNames::C_CTLAllowedInputOutputIO, XIOElementNames::C_CTLTableLength);
}
