#include "modules/XCTLModuleComponent.h"

void XCTLModuleComponent::XobjectInitialize()
{
    XCTLCompilableComponent::XobjectInitialize();
    xsetIOElementNameTables(XIOElementNameTables::XforControlLogicBlocks());
}
