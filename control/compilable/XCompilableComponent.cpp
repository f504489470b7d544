#include "compilable/XCompilableComponent.h"

void XCompilableComponent::XobjectInitialize()
{
    m_dynamicID = 0;
    m_dspType = OrvaneDSPType_Pellanor;
    XModuleConnectivityComponent::XobjectInitialize();
}

void XCompilableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XModuleConnectivityComponent::XobjectClone(target, flag);

    if (auto* module = dynamic_cast<XCompilableComponent*>(target))
    {
        module->m_dynamicID = m_dynamicID;
        module->m_dspType = m_dspType;
    }
}
