#include "elements/XControlBaseComponent.h"
#include "elements/XControlBaseComponentShared.h"

#include "compilable/XCompilableComponent.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPOrvaneProxy.h"
#include "proxies/XDSPProxyManager.h"

using xcontrol_element::byLinear;

// ---- online and offline --------------------------------------------------------------------------
// Online the element works on one parameter proxy per parameter, holding a reference on each;
// offline on a design module's current values. Everything runs on the message thread: proxies
// report through asynchronous change messages.

void XControlBaseComponent::xtellOnlineStatus(bool online)
{
    // A copy: a listener may remove itself while it is told.
    const auto listeners = m_listeners;

    for (auto* listener : listeners)
        if (m_listeners.contains(listener))
            listener->XcontrolOnlineStatusChangedHandler(this, online);
}

void XControlBaseComponent::xtellValueUpdated()
{
    const auto listeners = m_listeners;

    for (auto* listener : listeners)
        if (m_listeners.contains(listener))
            listener->XcontrolValueUpdatedHandler(this);
}

void XControlBaseComponent::XconnectOnlineDSPProxyMode()
{
    m_onlineMode = true;
    xdetachOfflineDSPModule();
    xdetachAllDSPProxy();
    xremapAllDSPProxy();
    xupdateToolTips();
    xtellOnlineStatus(m_online && ! m_onlineDisabled);
}

void XControlBaseComponent::XconnectOnlineDSPProxyMode(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter)
{
    m_onlineMode = true;
    xdetachOfflineDSPModule();
    xremapAllDSPProxyToNewDevice(deviceID, deviceParameter);
    xupdateToolTips();
    xtellOnlineStatus(m_online && ! m_onlineDisabled);
}

void XControlBaseComponent::XdisconnectOnlineDSPProxyMode()
{
    xdetachOfflineDSPModule();
    xdetachAllDSPProxy();
    juce::var zero(0);
    xupdateObjectDSPValue(zero);
}

void XControlBaseComponent::XconnectOfflineDataValueMode(XCompilableComponent* module)
{
    xdetachAllDSPProxy();
    m_onlineMode = false;
    xattachOfflineDSPModule(module);
    XcurrentValueUpdatedHandler(0, true);
    xupdateToolTips();
    xtellOnlineStatus(true);
}

void XControlBaseComponent::XclearLastOfflineDataValueModule()
{
    if (m_controlType == C_controlNative)
        xforgetLastOfflineModule();
}

void XControlBaseComponent::xforgetLastOfflineModule()
{
    // The element stays a destroyed-listener of the last module while it keeps the pointer, so
    // that a module deleted after a detach is not attached again; the attached module keeps its
    // registration.
    if (m_lastModule != nullptr && m_lastModule != m_module)
        m_lastModule->XremoveComponentDestroyedListener(this);

    m_lastModule = nullptr;
}

void XControlBaseComponent::xattachOfflineDSPModule(XCompilableComponent* module)
{
    if (m_controlType != C_controlNative)
    {
        // Only own-family parameters have values in a design module.
        m_offlineLock = true;
        XinvokeDataModelUpdatedCallback();
        return;
    }

    auto* target = module != nullptr ? module : m_lastModule;

    if (target == m_module)
        return;

    xdetachOfflineDSPModule();

    if (target == nullptr)
        return;

    if (target != m_lastModule)
        xforgetLastOfflineModule();

    m_module = target;
    m_lastModule = target;
    target->XaddComponentDestroyedListener(this);
    target->XaddValueChangedListener(this);
}

void XControlBaseComponent::xdetachOfflineDSPModule()
{
    if (m_controlType != C_controlNative)
    {
        m_offlineLock = false;
        XinvokeDataModelUpdatedCallback();
        return;
    }

    if (m_module == nullptr)
        return;

    // The module stays the last offline module, and the element stays told of its deletion.
    if (m_module != m_lastModule)
        m_module->XremoveComponentDestroyedListener(this);
    m_module->XremoveValueChangedListener(this);
    m_module = nullptr;
}

void XControlBaseComponent::xdetachAllDSPProxy()
{
    for (auto* proxy : m_proxies)
    {
        proxy->removeChangeListener(this);
        proxy->removeActionListener(this);
        proxy->XremoveReference();
    }

    m_proxies.clear();
}

bool XControlBaseComponent::xremapAllDSPProxy()
{
    xdetachAllDSPProxy();

    if (m_parameters.empty())
        return true;

    bool online = ! m_toAllDevices;

    if (m_definition != nullptr && ! m_definition->XisCurrentValueParameter())
        online = false;
    else
        for (const auto& parameter : m_parameters)
        {
            auto* proxy = parameter != nullptr
                              ? XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()),
                                                                                    parameter.get())
                              : nullptr;

            if (proxy == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxy: Cannot obtain DSP Proxy");
                return false;
            }

            xattachProxy(proxy);
            online = xcountsOnline(proxy, online);
        }

    m_online = online;
    xtellOnlineStatus(online && ! m_onlineDisabled);
    return true;
}

void XControlBaseComponent::xattachProxy(XDSPProxy* proxy)
{
    proxy->addChangeListener(this);
    proxy->addActionListener(this);
    proxy->XaddReference();
    m_proxies.add(proxy);
    XsynchronizeWithProxyDSPValue();
}

bool XControlBaseComponent::xcountsOnline(const XDSPProxy* proxy, bool online) const
{
    // Sent to all devices, one device online is enough; otherwise every proxy must be online
    // and hold a value the device confirmed.
    if (m_toAllDevices)
        return online || proxy->XgetProxyOnlineStatus();

    if (! m_alwaysOnline && (! proxy->XgetProxyOnlineStatus() || ! proxy->XgetProxyValueValidatedState()))
        return false;

    return online;
}

bool XControlBaseComponent::xremapAllDSPProxyToNewDevice(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter)
{
    xdetachAllDSPProxy();

    if (m_parameters.empty())
        return true;

    bool online = ! m_toAllDevices;

    if (m_definition != nullptr && ! m_definition->XisCurrentValueParameter())
        online = false;
    else
        for (const auto& parameter : m_parameters)
        {
            if (parameter == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxyToNewDevice: Cannot obtain DSP Parameter");
                return false;
            }

            if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter.get()); generic != nullptr && deviceParameter != nullptr)
                generic->XcopyFromDeviceIDObject(deviceParameter);

            parameter->XsetDevicePhysicalID(static_cast<juce::uint64>(deviceID));
            parameter->XregenerateProxyKey();
            auto* proxy = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(deviceID, parameter.get());

            if (proxy == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxyToNewDevice: Cannot obtain DSP Proxy");
                return false;
            }

            xattachProxy(proxy);
            online = xcountsOnline(proxy, online);
        }

    m_online = online;
    xtellOnlineStatus(online && ! m_onlineDisabled);
    return true;
}

void XControlBaseComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (! m_onlineMode)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!");
        return;
    }

    auto* proxy = dynamic_cast<XDSPProxy*>(source);

    if (proxy == nullptr || ! m_proxies.contains(proxy))
        return;

    bool online = m_alwaysOnline || (proxy->XgetProxyOnlineStatus() && proxy->XgetProxyValueValidatedState());

    if (m_toAllDevices)
    {
        online = false;

        for (auto* each : m_proxies)
        {
            proxy = each;

            if (each->XgetProxyOnlineStatus())
            {
                online = true;
                break;
            }
        }
    }
    else if (! m_alwaysOnline && online && online != m_online && m_proxies.size() > 1)
    {
        for (auto* each : m_proxies)
        {
            proxy = each;

            if (! each->XgetProxyOnlineStatus() || ! each->XgetProxyValueValidatedState())
            {
                online = false;
                break;
            }
        }
    }

    if (online != m_online)
    {
        m_online = online;
        xtellOnlineStatus(online && ! m_onlineDisabled);
    }

    auto value = proxy->XgetProxyDSPValue();
    xupdateObjectDSPValue(value);
}

void XControlBaseComponent::XsynchronizeWithProxyDSPValue()
{
    if (! m_proxies.isEmpty())
        changeListenerCallback(m_proxies.getFirst());
}

void XControlBaseComponent::XsynchronizeWithRemoteDSPValue()
{
    if (m_proxies.isEmpty())
        return;

    auto* first = XgetFirstControlParamID();
    bool read = false;

    if (m_controlType == C_controlThirdParty)
    {
        auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(first);
        read = third != nullptr && third->XgetReadEnable();
    }
    else if (m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver)
    {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(first);
        read = generic != nullptr && generic->XgetReadMessageID() != 0;
    }
    else
        read = m_proxies.getFirst()->XgetProxyOnlineStatus();

    if (read)
        m_proxies.getFirst()->XreadProxyDSPValueFromNetwork();
}

namespace
{
bool sameValue(const juce::var& a, const juce::var& b)
{
    if (a.isBinaryData() || b.isBinaryData())
        return a.isBinaryData() && b.isBinaryData() && *a.getBinaryData() == *b.getBinaryData();

    return a.isString() == b.isString() && a == b;
}
} // namespace

void XControlBaseComponent::xupdateObjectDSPValue(juce::var& value)
{
    if (sameValue(value, m_dspRawValue))
        return;

    if (m_definition != nullptr)
        xrefreshFromDSPRawValue(value);
    else if ((m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
             || ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr))
        xrefreshFromDSPRawValue(value);

    xtellValueUpdated();
}

void XControlBaseComponent::XforceUpdateDisplayString()
{
    const auto raw = m_dspRawValue;
    xrefreshFromDSPRawValue(raw);
    xtellValueUpdated();
}

void XControlBaseComponent::XcurrentValueUpdatedHandler(uint32_t key, bool allValues)
{
    if (m_onlineMode)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }

    if (m_controlType != C_controlNative)
    {
        juce::var zero(0);
        xupdateObjectDSPValue(zero);
        return;
    }

    if (! allValues && ! m_parameterKeys.count(static_cast<int32_t>(key)))
        return;

    juce::var value;
    auto* first = XgetFirstControlParamID();

    if (first != nullptr && m_module != nullptr && m_module->XgetCurrentValue(first->XgenerateParamKey(), value))
        xupdateObjectDSPValue(value);
    else
        XLogger::Xlog(XLOG_WARNING, "XControlBaseComponent::XcurrentValueUpdatedHandler: Not able to obtain DSP value from module object");
}

void XControlBaseComponent::XcomponentDestroyedHandler(XBaseObject* component)
{
    if (component == m_module)
        m_module = nullptr;
    if (component == m_lastModule)
        m_lastModule = nullptr;
}

bool XControlBaseComponent::xdeliverValue()
{
    if (m_onlineMode)
    {
        for (auto* proxy : m_proxies)
        {
            auto value = m_dspRawValue;
            proxy->XupdateNetwork(value, m_forcedWrite, m_netDelay);
        }

        return true;
    }

    if (m_module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
        return true;
    }

    // The module keeps what the element shows in its own scale.
    const juce::var value = m_dspRawValue.isInt() || m_dspRawValue.isInt64() ? juce::var(m_uiRawValue) : m_dspRawValue;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            m_module->XsetCurrentValue(parameter->XgenerateParamKey(), value);

    return true;
}

bool XControlBaseComponent::XupdateNetworkDSPValue(int value)
{
    value = XsnapToStepPosition(value);

    if (! m_forcedWrite && value == m_uiRawValue)
        return true;

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (m_definition != nullptr)
        xrefreshFromDSPRawValue(value);
    else if (third != nullptr || generic != nullptr)
    {
        m_uiRawValue = value;
        m_dspRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIRawToDSPRaw(m_rawMax, m_rawMin, value); });
        xrefreshFromUIRawValue();
    }
    else
    {
        m_uiRawValue = value;
        m_dspRawValue = value;
    }

    return xdeliverValue();
}

juce::String XControlBaseComponent::xunitText() const
{
    if (! m_showUnit)
        return {};
    if (m_definition != nullptr)
        return m_definition->XgetUnitString();
    return m_genericCache != nullptr ? m_genericCache->XgetDisplayUnit() : juce::String();
}

bool XControlBaseComponent::xcarriesPlainValues() const
{
    return ((m_controlType == C_controlNative || m_controlType == C_controlCantorelle) && m_definition != nullptr)
           || ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr);
}

bool XControlBaseComponent::XupdateNetworkDSPValue(const juce::String& value)
{
    if (! m_forcedWrite && m_dspRawValue.toString() == value)
        return true;

    if (! xcarriesPlainValues())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }

    m_uiRawValue = 0;
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = 0.0;
    m_displayString = value + xunitText();
    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(double value)
{
    if (! m_forcedWrite && static_cast<double>(m_dspRawValue) == value)
        return true;

    if (! xcarriesPlainValues())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Double type not supported other than Generic parameter");
        return false;
    }

    // A device's double may be NaN, infinite or beyond an int.
    m_uiRawValue = XCheckedNumber::XsaturatedInt(value);
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = value;
    m_displayString = m_dspRawValue.toString() + xunitText();
    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(bool value)
{
    if (! m_forcedWrite && static_cast<bool>(m_dspRawValue) == value)
        return true;

    const int raw = value ? 1 : 0;

    if ((m_controlType == C_controlNative || m_controlType == C_controlCantorelle) && m_definition != nullptr)
    {
        m_uiRawValue = raw;
        m_dspRawValue = value;
        m_uiValue = m_definition->XconvertDSPtoDoubleDisplayValue(raw);
        m_uiValueCorrected = m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(raw);
        m_displayString = m_definition->XconvertRawValueToDisplayString(raw) + xunitText();
    }
    else if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
    {
        m_uiRawValue = raw;
        m_dspRawValue = value;
        m_uiValue = m_uiValueCorrected = m_genericCache->XconvertUIRawToUIDouble(raw);
        m_displayString = m_genericCache->XconvertUIRawToUIString(raw) + xunitText();
    }
    else
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Boolean type not supported other than Generic parameter");
        return false;
    }

    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(const juce::MemoryBlock& value)
{
    if (! m_forcedWrite && m_dspRawValue.isBinaryData() && *m_dspRawValue.getBinaryData() == value)
        return true;

    if ((m_controlType != C_controlNative && m_controlType != C_controlCantorelle) || m_definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Binary type not supported other than own DSP parameter");
        return false;
    }

    m_uiRawValue = 0;
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = 0.0;
    m_displayString = XUtility::XconvertMemoryBlockToDisplayString(value);
    return xdeliverValue();
}

void XControlBaseComponent::XobtainDSPWriteCommandString(juce::String& out)
{
    if (! m_proxies.isEmpty())
        m_proxies.getFirst()->XobtainDSPWriteCommandString(m_dspRawValue, out);
}

void XControlBaseComponent::XobtainDSPReadCommandString(juce::String& out)
{
    if (! m_proxies.isEmpty())
        m_proxies.getFirst()->XobtainDSPReadCommandString(out);
}

void XControlBaseComponent::XsubscribeDravikDSPValueUpdate(bool on)
{
    if (! m_periodicBroadcast || on == m_subscription || ! m_onlineMode)
        return;

    bool any = false;

    for (auto* proxy : m_proxies)
        if (auto* own = dynamic_cast<XDSPOrvaneProxy*>(proxy))
        {
            own->XsubscribeDSPNetworkUpdate(on);
            any = true;
        }

    if (any)
        m_subscription = on;
}

void XControlBaseComponent::xupdateToolTips()
{
    if (m_tooltips.isNotEmpty() || m_controlType != C_controlNative || m_parameters.size() != 1)
        return;

    auto* native = dynamic_cast<XDSPOrvaneParameterID*>(m_parameters.front().get());
    auto* project = dynamic_cast<XElementHostProject*>(XgetContainerProject());

    if (native == nullptr || project == nullptr)
        return;

    const auto name = project->XgetProjectDeviceModuleParamName(native->XgetDeviceProjectPermID(), native->XgetModulePermID(),
                                                                native->XgetDSPParamID());
    const int channel = native->XgetDSPChannelID();
    const int aux = native->XgetDSPAuxID();

    if (m_useAux && channel != 255 && aux != 255)
        m_tooltips = "In " + juce::String(channel + 1) + " Out " + juce::String(aux + 1) + " " + name;
    else if (channel != 255)
        m_tooltips = "Ch " + juce::String(channel + 1) + " " + name;
    else if (aux == 255 || (! XIsControlPerOutputChannel() && ! XIsControlPerFrequencyChannel()))
        m_tooltips = name;
    else
        m_tooltips = "Band " + juce::String(aux + 1) + " " + name;
}
