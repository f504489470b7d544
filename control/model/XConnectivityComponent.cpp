#include "model/XConnectivityComponent.h"

void XConnectivityComponent::XobjectInitialize()
{
    m_elementNames = XIOElementNameTables();
    XNamedComponent::XobjectInitialize();
}
