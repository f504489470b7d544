#include "proxies/XDSPGenericProxy.h"

#include "proxies/XDSPProxyManager.h"

#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "generic/XGenericDSPService.h"
#include "generic/XGenericFieldDescription.h"
#include "generic/XGenericMessage.h"
#include "generic/XGenericMessageDescription.h"
#include "generic/XGenericProtocolDescription.h"
#include "generic/XGenericProxyParamDescription.h"

#include <mutex>

namespace
{
bool isDescribedProtocol(unsigned int id)
{
    return id >= 2000000 && id <= 3999999;
}

bool isLuaDriver(unsigned int id)
{
    return id >= 4000000 && id <= 5999999;
}

std::mutex& luaHandlerLock()
{
    static std::mutex lock;
    return lock;
}

XDSPGenericProxy::LuaWriteHandler& luaHandler()
{
    static XDSPGenericProxy::LuaWriteHandler handler;
    return handler;
}
} // namespace

void XDSPGenericProxy::XsetLuaWriteHandler(LuaWriteHandler handler)
{
    const std::lock_guard<std::mutex> guard(luaHandlerLock());
    luaHandler() = std::move(handler);
}

XDSPGenericProxy::~XDSPGenericProxy() = default;

void XDSPGenericProxy::XinitializeDSPProxyObject(XDSPParameterID* id)
{
    XDSPProxy::XinitializeDSPProxyObject(id);
    auto* key = xtakeKeyCopy<XDSPGenericParameterID>(id, "XDSPGenericProxy->XinitializeDSPProxyObject: Invalid DSP Generic Parameter.");
    if (key == nullptr)
        return;
    m_protocolID = key->XgetProtocolID();
    XreInitializeGenericProtocolDescription();
}

void XDSPGenericProxy::xreleaseDynamicLocked()
{
    m_dynamicKeys.clear();
    m_dynamicValues.clear();
}

void XDSPGenericProxy::XreInitializeGenericProtocolDescription()
{
    auto* key = xkey();
    if (key == nullptr)
        return;
    auto* library = XDefinitionLibraryManager::XgetInstance();
    {
        const juce::ScopedLock lock(m_bindingLock);
        auto* definition = isDescribedProtocol(m_protocolID)
                               ? dynamic_cast<XGenericProtocolDefinition*>(library->XgetDefinition(m_protocolID))
                               : nullptr;
        m_writeMessage = m_writeReplyMessage = m_readMessage = m_readReplyMessage = nullptr;
        m_luaDriverDefinition = nullptr;
        if (definition != nullptr)
        {
            m_protocolDefinition = definition;
            m_protocolDescription = &definition->XgetProtocolDescription();
            const auto message = [definition](unsigned int id) {
                return id > 0 ? definition->XgetMessageDefinition(id) : nullptr;
            };
            m_writeMessage = message(key->XgetWriteMessageID());
            m_writeReplyMessage = message(key->XgetWriteReplyMessageID());
            m_readMessage = message(key->XgetReadMessageID());
            m_readReplyMessage = message(key->XgetReadReplyMessageID());

            const int count = m_writeMessage != nullptr ? m_writeMessage->XgetNumOfDynamicProxyData() : 0;
            // A write message without dynamic fields leaves the earlier keys as they are.
            if (count > 0)
            {
                xreleaseDynamicLocked();
                for (int i = 0; i < count; ++i)
                {
                    auto dynamic = std::make_unique<XDSPGenericParameterID>();
                    dynamic->XcopyFromIDObject(key);
                    auto* field = m_writeMessage->XgetDynamicProxyField(static_cast<unsigned int>(i));
                    if (const auto* proxyField = field != nullptr ? field->XgetProxyFieldDescription() : nullptr)
                        for (const auto& fixed : proxyField->XgetHardCodedValues())
                            XGenericMessage::XreplaceParamIDKeyAttribute(
                                dynamic.get(), fixed.dataType, static_cast<unsigned int>(fixed.paramKeyNumber),
                                fixed.bytes.getData(), static_cast<unsigned int>(fixed.bytes.getSize()));
                    dynamic->XregenerateProxyKey();
                    m_dynamicKeys.push_back(std::move(dynamic));
                    m_dynamicValues.push_back(std::make_unique<juce::var>());
                }
            }
        }
        else
        {
            m_protocolDefinition = nullptr;
            m_protocolDescription = nullptr;
            xreleaseDynamicLocked();
            if (isLuaDriver(m_protocolID))
                m_luaDriverDefinition = library->XgetDefinition(m_protocolID);
        }
    }
    XsetProxyValueValidated();
}

int XDSPGenericProxy::XgetNumberOfDynamicKeys() const
{
    const juce::ScopedLock lock(m_bindingLock);
    return static_cast<int>(m_dynamicKeys.size());
}

juce::int64 XDSPGenericProxy::XgetDynamicProxyKey(int index) const
{
    const juce::ScopedLock lock(m_bindingLock);
    return index >= 0 && index < static_cast<int>(m_dynamicKeys.size()) ? m_dynamicKeys[size_t(index)]->XgenerateProxyKey()
                                                                         : -1;
}

juce::var XDSPGenericProxy::XgetDynamicValue(int index) const
{
    const juce::ScopedLock lock(m_bindingLock);
    return index >= 0 && index < static_cast<int>(m_dynamicValues.size()) ? *m_dynamicValues[size_t(index)] : juce::var();
}

bool XDSPGenericProxy::XisBoundToProtocol() const
{
    const juce::ScopedLock lock(m_bindingLock);
    return m_protocolDescription != nullptr;
}

bool XDSPGenericProxy::XisBoundToLuaDriver() const
{
    const juce::ScopedLock lock(m_bindingLock);
    return m_luaDriverDefinition != nullptr;
}

void XDSPGenericProxy::xupdateDynamicValues()
{
    auto* key = xkey();
    std::vector<std::unique_ptr<XDSPGenericParameterID>> keys;
    {
        const juce::ScopedLock lock(m_bindingLock);
        for (const auto& dynamic : m_dynamicKeys)
        {
            auto copy = std::make_unique<XDSPGenericParameterID>();
            copy->XcopyFromIDObject(dynamic.get());
            copy->XregenerateProxyKey();
            keys.push_back(std::move(copy));
        }
    }
    std::vector<juce::var> values;
    auto* manager = XDSPProxyManager::XgetInstance();
    for (auto& dynamic : keys)
    {
        if (auto* proxy = manager->XgetDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), dynamic.get()))
        {
            values.push_back(proxy->XgetProxyDSPValue());
            continue;
        }
        XLogger::Xlog(XLOG_ERROR, "Cannot obtain dynamic DSP Proxy for the following proxy object");
        dynamic->XdumpParameter();
        values.emplace_back();
    }
    const juce::ScopedLock lock(m_bindingLock);
    if (m_dynamicValues.size() != values.size())
        return; // rebound meanwhile
    for (size_t i = 0; i < values.size(); ++i)
        *m_dynamicValues[i] = values[i];
}

bool XDSPGenericProxy::xDSPWrite()
{
    return xpacedWrite([this](const juce::var& value) {
        auto* key = xkey();
        if (key == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XDSPGenericProxy->xDSPWrite: Null parameter ID.");
            return SendResult::NotSent;
        }
        if (isDescribedProtocol(m_protocolID))
        {
            {
                const juce::ScopedLock lock(m_bindingLock);
                if (m_protocolDescription == nullptr)
                {
                    XLogger::Xlog(XLOG_ERROR, "XDSPGenericProxy->xDSPWrite: Invalid protocol.");
                    return SendResult::NotSent;
                }
                if (m_writeMessage == nullptr)
                    return SendResult::NotSent; // the protocol has no message to write it with
            }
            xupdateDynamicValues();

            const juce::ScopedLock sending(m_sendLock);
            const juce::ScopedLock lock(m_bindingLock);
            if (m_protocolDescription == nullptr || m_writeMessage == nullptr)
                return SendResult::NotSent;
            if (!xsendLocked(m_writeMessage, m_writeReplyMessage, key, value,
                             "XDSPGenericProxy->xDSPWrite: Error sending Generic DSP TCP write command",
                             "XDSPGenericProxy->xDSPWrite: Error sending Generic DSP UDP write command"))
                return SendResult::Failed;
            return SendResult::Sent;
        }
        if (isLuaDriver(m_protocolID))
        {
            LuaWriteHandler handler;
            {
                const std::lock_guard<std::mutex> guard(luaHandlerLock());
                handler = luaHandler();
            }
            const juce::ScopedLock sending(m_sendLock);
            if (handler)
                handler(key->XgetDeviceIPAddress(), key, value);
            // Without a running driver the write is taken without effect.
            return SendResult::Sent;
        }
        return SendResult::Sent; // bound to nothing: nothing to send
    });
}

bool XDSPGenericProxy::xDSPRead()
{
    if (isLuaDriver(m_protocolID))
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPGenericProxy->xDSPRead: Does not support DSP read for Lua Driver parameters");
        return false;
    }
    {
        const juce::ScopedLock lock(m_bindingLock);
        if (m_readMessage == nullptr)
            return true;
    }
    auto* key = xkey();
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPGenericProxy->xDSPRead: Null parameter ID.");
        return false;
    }

    // The reply comes back decoded through the manager; the call returns nothing of it.
    const juce::ScopedLock sending(m_sendLock);
    const juce::ScopedLock lock(m_bindingLock);
    if (m_protocolDescription == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPGenericProxy->xDSPRead: Invalid protocol.");
        return false;
    }
    // The scratch value is discarded: a read message carries no value.
    return xsendLocked(m_readMessage, m_readReplyMessage, key, juce::var(),
                       "XDSPGenericProxy->xDSPRead: Error sending Generic DSP TCP read command",
                       "XDSPGenericProxy->xDSPRead: Error sending Generic DSP UDP read command");
}

bool XDSPGenericProxy::xsendLocked(XGenericMessageDescription* message, XGenericMessageDescription* reply,
                                   XDSPGenericParameterID* key, const juce::var& value, const char* tcpFailure,
                                   const char* udpFailure)
{
    juce::Array<juce::var*> dynamicValues;
    for (auto& dynamic : m_dynamicValues)
        dynamicValues.add(dynamic.get());
    auto* service = XGenericDSPService::XgetInstance();
    switch (m_protocolDescription->XgetTransport())
    {
        case XGenericProtocolDescription::X_TRANSPORT_TCP:
            if (service->XsendDSPTCPCommand(m_protocolDescription, message, reply, key, &dynamicValues, value))
                return true;
            XLogger::Xlog(XLOG_ERROR, tcpFailure);
            return false;
        case XGenericProtocolDescription::X_TRANSPORT_UDP:
            if (service->XsendDSPUDPCommand(m_protocolDescription, message, key, &dynamicValues, value))
                return true;
            XLogger::Xlog(XLOG_ERROR, udpFailure);
            return false;
        default:
            return true; // no transport to send on
    }
}
