#include "proxies/XDSPOrvaneProxy.h"

#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "service/XDravikService.h"
#include "service/XPellanorService.h"

void XDSPOrvaneProxy::XinitializeDSPProxyObject(XDSPParameterID* id)
{
    XDSPProxy::XinitializeDSPProxyObject(id);
    if (xtakeKeyCopy<XDSPOrvaneParameterID>(id, "XDSPOrvaneProxy->XinitializeDSPProxyObject: Invalid DSP Parameter.")
        != nullptr)
        XgetDeviceIDCache();
    m_valueType = OrvaneValueDataTypeInteger;
    if (m_parameter != nullptr)
        m_valueType = static_cast<OrvaneValueDataType>(XDSPProxyManager::XgetInstance()->XgetCTLModuleParamDataType(
            m_parameter->XgetModuleDefinitionName(), m_parameter->XgetDSPParamID()));
}

XDeviceID* XDSPOrvaneProxy::XgetDeviceIDCache()
{
    const juce::ScopedLock lock(m_identityLock);
    if (m_deviceIdentity != nullptr || m_parameter == nullptr)
        return m_deviceIdentity;
    const auto deviceID = static_cast<long long>(m_parameter->XgetDevicePhysicalID());
    XDeviceID* identity = XPellanorDeviceProxyManager::XgetInstance()->XgetPellanorDeviceIDObj(deviceID);
    if (identity == nullptr)
        identity = XDravikDeviceProxyManager::XgetInstance()->XgetDravikDeviceIDObj(deviceID);
    m_deviceIdentity = identity;
    return identity;
}

void XDSPOrvaneProxy::XclearDeviceIDCache()
{
    // Waits for a copy being made: the identity is deleted right after this returns.
    const juce::ScopedLock lock(m_identityLock);
    m_deviceIdentity = nullptr;
}

const juce::String& XDSPOrvaneProxy::XgetProtocolControlString() const
{
    auto* key = xkey();
    return key != nullptr ? key->XgetProtocolTargetString() : XDSPOrvaneParameterID::C_emptyProtocolString;
}

bool XDSPOrvaneProxy::XsupportUpdateSubscription() const
{
    auto* key = xkey();
    return key != nullptr && key->XsupportUpdateSubscription();
}

// ---- Command texts ------------------------------------------------------------------------------

void XDSPOrvaneProxy::XobtainDSPWriteCommandString(juce::var value, juce::String& out)
{
    auto* key = xkey();
    auto identity = XcopyDeviceIDCache();
    if (key == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPOrvaneProxy->XobtainDSPWriteCommandString: Null device ID object or Null parameter ID.");
        out = juce::String();
        return;
    }
    if (key->XgetDSPDeviceType() == OrvaneDSPType_Pellanor)
        XPellanorService::XgetInstance()->XobtainDSPWriteCommandString(identity.get(), key, static_cast<int>(value), out);
    else if (key->XgetDSPDeviceType() == OrvaneDSPType_Dravik)
        XDravikService::XgetInstance()->XobtainDSPWriteCommandString(identity.get(), key->XgetProtocolTargetString(),
                                                                     static_cast<int>(value), out);
}

void XDSPOrvaneProxy::XobtainDSPReadCommandString(juce::String& out)
{
    auto* key = xkey();
    auto identity = XcopyDeviceIDCache();
    if (key == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPOrvaneProxy->XobtainDSPReadCommandString: Null device ID object or Null parameter ID.");
        out = juce::String();
        return;
    }
    if (key->XgetDSPDeviceType() == OrvaneDSPType_Pellanor)
        XPellanorService::XgetInstance()->XobtainDSPReadCommandString(identity.get(), key, out);
    else if (key->XgetDSPDeviceType() == OrvaneDSPType_Dravik)
        XDravikService::XgetInstance()->XobtainDSPReadCommandString(identity.get(), key->XgetProtocolTargetString(), out);
}

// ---- Write and read -----------------------------------------------------------------------------

bool XDSPOrvaneProxy::xDSPWrite()
{
    return xpacedWrite([this](const juce::var& value) {
        auto* key = xkey();
        auto identity = XcopyDeviceIDCache();
        if (key == nullptr || identity == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XDSPOrvaneProxy->xDSPWrite: Null device ID object or Null parameter ID.");
            return SendResult::NotSent;
        }

        const juce::ScopedLock sending(m_sendLock);
        const auto fail = [](const char* line) {
            XLogger::Xlog(XLOG_ERROR, line);
            return SendResult::Failed;
        };
        switch (key->XgetDSPDeviceType())
        {
            case OrvaneDSPType_Pellanor:
                if (!XPellanorService::XgetInstance()->XsendDSPWriteCommand(identity.get(), key, static_cast<int>(value)))
                    return fail("XDSPOrvaneProxy->xDSPWrite: Error sending Pellanor DSP write command");
                return SendResult::Sent;
            case OrvaneDSPType_Dravik:
            {
                auto* service = XDravikService::XgetInstance();
                const juce::String& target = key->XgetProtocolTargetString();
                switch (key->XgetDravikProcessorType())
                {
                    case DravikProcessType_DSP:
                        if (!service->XsendDSPWrite(identity.get(), target, static_cast<int>(value)))
                            return fail("XDSPOrvaneProxy->xDSPWrite: Error sending Dravik DSP write command");
                        return SendResult::Sent;
                    case DravikProcessType_Control:
                        if (!service->XsendCTLWrite(identity.get(), target,
                                                    XUtility::XconvertVarDataValueToString(value, m_valueType)))
                            return fail("XDSPOrvaneProxy->xDSPWrite: Error sending Dravik CLT write command");
                        return SendResult::Sent;
                    case DravikProcessType_Binary:
                        if (!service->XsendCTLWrite(identity.get(), target,
                                                    XUtility::XconvertVarDataValueToString(value, m_valueType)))
                            return fail("XDSPOrvaneProxy->xDSPWrite: Error sending Dravik DSP_BIN write command");
                        return SendResult::Sent;
                    default:
                        XLogger::Xlog(XLOG_ERROR, "XDSPOrvaneProxy->xDSPWrite: Invalid processor type. Operation aborted!");
                        return SendResult::NotSent;
                }
            }
            default:
                return SendResult::Sent; // no protocol of this type: nothing to send
        }
    });
}

bool XDSPOrvaneProxy::xDSPRead()
{
    auto* key = xkey();
    auto identity = XcopyDeviceIDCache();
    if (key == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPOrvaneProxy->xDSPRead: Null device ID object or Null parameter ID.");
        return false;
    }

    juce::var value;
    {
        const juce::ScopedLock sending(m_sendLock);
        const auto fail = [](const char* line) {
            XLogger::Xlog(XLOG_ERROR, line);
            return false;
        };
        switch (key->XgetDSPDeviceType())
        {
            case OrvaneDSPType_Pellanor:
            {
                int number = 0;
                if (!XPellanorService::XgetInstance()->XsendDSPReadCommand(identity.get(), key, &number))
                    return fail("XDSPOrvaneProxy->xDSPRead: Error sending Pellanor DSP read command");
                value = number;
                break;
            }
            case OrvaneDSPType_Dravik:
            {
                auto* service = XDravikService::XgetInstance();
                const juce::String& target = key->XgetProtocolTargetString();
                const juce::int64 proxyKey = key->XgenerateProxyKey();
                const auto processor = key->XgetDravikProcessorType();
                if (processor == DravikProcessType_DSP)
                {
                    int number = 0;
                    if (!service->XsendDSPRead(identity.get(), target, proxyKey, number))
                        return fail("XDSPOrvaneProxy->xDSPRead: Error sending Dravik DSP read command");
                    value = number;
                }
                else if (processor == DravikProcessType_Control || processor == DravikProcessType_Binary)
                {
                    juce::String text;
                    if (!service->XsendCTLRead(identity.get(), target, proxyKey, text))
                        return fail(processor == DravikProcessType_Control
                                        ? "XDSPOrvaneProxy->xDSPRead: Error sending Dravik CLT read command"
                                        : "XDSPOrvaneProxy->xDSPRead: Error sending Dravik DSP_BIN read command");
                    XUtility::XconvertStringToVarDataValue(value, m_valueType, text);
                }
                else
                {
                    return fail("XDSPOrvaneProxy->xDSPRead: Invalid processor type. Operation aborted!");
                }
                break;
            }
            default:
                break; // nothing to request: the read completes with a void value
        }
    }
    xfinishRead(value, true);
    return true;
}

// ---- Subscriptions ------------------------------------------------------------------------------

int XDSPOrvaneProxy::XgetSubscriptionCount() const
{
    const std::lock_guard<std::mutex> guard(m_subscriptionLock);
    return m_subscriptionCount;
}

void XDSPOrvaneProxy::XsubscribeDSPNetworkUpdate(bool subscribe)
{
    if (!XsupportUpdateSubscription())
        return;

    bool tell = false;
    {
        const std::lock_guard<std::mutex> guard(m_subscriptionLock);
        if (subscribe)
        {
            if (m_subscriptionCount > 0)
                ++m_subscriptionCount;
            else
            {
                m_subscriptionCount = 1;
                tell = true;
            }
        }
        else if (m_subscriptionCount == 1)
        {
            m_subscriptionCount = 0;
            tell = true;
        }
        else
        {
            --m_subscriptionCount;
        }
    }
    if (!tell)
        return;

    // The message first, the listeners after: a device whose update connection is opened by
    // this message is offered the start-up list without this target, so that it is
    // subscribed once.
    if (auto identity = XcopyDeviceIDCache())
    {
        const juce::String target = XgetProtocolControlString();
        const XDravikTextPointerArray targets { &target };
        auto* service = XDravikService::XgetInstance();
        if (subscribe)
            service->XsendDSPSubscriptionMessage(identity.get(), targets);
        else
            service->XsendDSPUnsubscriptionMessage(identity.get(), targets);
    }
    xtellListeners(subscribe);
}

void XDSPOrvaneProxy::xtellListeners(bool subscribed)
{
    juce::Array<XDSPOrvaneProxyListener*> listeners;
    {
        const std::lock_guard<std::mutex> guard(m_listenerLock);
        listeners = m_listeners;
    }
    // Called without the list's lock: the manager edits the list under its own lock, which
    // its handler takes.
    juce::String target = XgetProtocolControlString();
    const unsigned long long deviceID = m_parameter != nullptr ? m_parameter->XgetDevicePhysicalID() : 0;
    for (auto* listener : listeners)
        listener->XDSPSubscriptionStateChangedHandler(deviceID, target, subscribed);
}

void XDSPOrvaneProxy::XaddSubscriptionListener(XDSPOrvaneProxyListener* listener)
{
    const std::lock_guard<std::mutex> guard(m_listenerLock);
    m_listeners.addIfNotAlreadyThere(listener);
}

void XDSPOrvaneProxy::XremoteSubscriptionListener(XDSPOrvaneProxyListener* listener)
{
    const std::lock_guard<std::mutex> guard(m_listenerLock);
    m_listeners.removeFirstMatchingValue(listener);
}
