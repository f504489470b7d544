#include "elements/XControlBaseComponent.h"
#include "elements/XControlBaseComponentShared.h"

#include "compilable/XCompilableComponent.h"
#include "foundation/XLogger.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSPParameterID.h"

using xcontrol_element::parameterOfType;

XControlBaseComponent::XControlBaseComponent() = default;

XControlBaseComponent::~XControlBaseComponent()
{
    xdetachAllDSPProxy();

    if (m_module != nullptr)
    {
        m_module->XremoveComponentDestroyedListener(this);
        m_module->XremoveValueChangedListener(this);
        m_module = nullptr;
    }

    if (m_lastModule != nullptr)
        m_lastModule->XremoveComponentDestroyedListener(this);

    m_lastModule = nullptr;
    xclearParameters();

    for (auto& graph : m_graphs)
        graph.reset();
}

void XControlBaseComponent::XobjectInitialize()
{
    m_onlineMode = true;
    m_uiRawValue = 0;
    m_uiValue = 0.0;
    m_uiValueCorrected = 0.0;
    m_displayString.clear();
    m_dspRawValue = -1;
    m_forcedWrite = false;
    m_netDelay = -1;
    m_subscription = false;
    m_module = nullptr;
    m_lastModule = nullptr;

    xclearParameters();
    m_proxies.clear();

    m_showUnit = true;
    XresetUIRawRange();
    m_rawTarget = -1;
    m_description.clear();
    m_nonControllable = false;
    m_offlineLock = false;
    m_useAux = false;
    m_alwaysOnline = false;
    m_tooltips.clear();
    m_periodicBroadcast = false;
    m_controlType = C_controlNative;
    m_onlineDisabled = false;
    m_toAllDevices = false;
    m_allDeviceIDs.clear();
    m_allDeviceTypes.clear();
    xclearCaches();
    m_online = true;

    for (auto& graph : m_graphs)
        graph.reset();

    XDragableComponent::XobjectInitialize();

    XsetComponentSize(60, 40);
    xsetAllowedContainerMask(XgetAllowedContainerMask() | 0xd8);
}

void XControlBaseComponent::XresetUIRawRange()
{
    m_rawMax = C_rawMaxSentinel;
    m_rawMin = C_rawMinSentinel;
    m_rawStep = C_rawMaxSentinel;
}

void XControlBaseComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlBaseComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_periodicBroadcast = m_periodicBroadcast;
    other->m_controlType = m_controlType;
    other->m_onlineDisabled = m_onlineDisabled;
    other->m_showUnit = m_showUnit;
    other->m_rawMax = m_rawMax;
    other->m_rawMin = m_rawMin;
    other->m_rawStep = m_rawStep;
    other->m_rawTarget = m_rawTarget;
    other->m_description = m_description;
    other->m_dspRawValue = m_dspRawValue;
    other->m_nonControllable = m_nonControllable;
    other->m_offlineLock = m_offlineLock;
    other->m_forcedWrite = m_forcedWrite;
    other->m_netDelay = m_netDelay;
    other->m_toAllDevices = m_toAllDevices;
    other->m_allDeviceIDs = m_allDeviceIDs;
    other->m_allDeviceTypes = m_allDeviceTypes;
    other->m_useAux = m_useAux;
    other->m_alwaysOnline = m_alwaysOnline;
    other->m_tooltips = m_tooltips;

    other->xclearParameters();

    for (size_t index = 0; index < m_parameters.size(); ++index)
    {
        const auto* source = m_parameters[index].get();

        if (source == nullptr)
            continue;

        auto copy = parameterOfType(m_controlType);

        if (copy == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XobjectClone: Invalid Control Type");
            return;
        }

        copy->XcopyFromIDObject(source);
        copy->XregenerateProxyKey();
        auto* added = copy.get();
        other->xappendParameter(copy.release());

        if (index == 0)
            other->xobtainDSPParameterCache(added);
    }

    for (size_t slot = 0; slot < m_graphs.size(); ++slot)
        if (m_graphs[slot] != nullptr)
        {
            auto graph = std::make_unique<XControlGraphID>();
            graph->XcopyFromIDObject(m_graphs[slot].get());
            other->m_graphs[slot] = std::move(graph);
        }
}

void XControlBaseComponent::XcloneDynamicDisplayNames(XBaseObject* target)
{
    XDragableComponent::XcloneDynamicDisplayNames(target);
    auto* other = dynamic_cast<XControlBaseComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XcloneDynamicDisplayNames: Invalid object type!");
        return;
    }

    other->m_rawMax = m_rawMax;
    other->m_rawMin = m_rawMin;
    other->m_rawStep = m_rawStep;
}

void XControlBaseComponent::XclearDynamicDisplayNames()
{
    XDragableComponent::XclearDynamicDisplayNames();
    XresetUIRawRange();
    m_rawTarget = -1;
}
