#include "proxies/XDSPCantorelleProxy.h"

#include "proxies/XDSPProxyManager.h"

#include "foundation/XLogger.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "service/XCantorelleService.h"

void XDSPCantorelleProxy::XinitializeDSPProxyObject(XDSPParameterID* id)
{
    XDSPProxy::XinitializeDSPProxyObject(id);
    if (xtakeKeyCopy<XDSPCantorelleParameterID>(id, "XDSPCantorelleProxy->XinitializeDSPProxyObject: Invalid DSP Parameter.")
        != nullptr)
        XgetDeviceIDCache();
}

XDeviceID* XDSPCantorelleProxy::XgetDeviceIDCache()
{
    const juce::ScopedLock lock(m_identityLock);
    if (m_deviceIdentity != nullptr || m_parameter == nullptr)
        return m_deviceIdentity;
    if (auto* lookup = XDSPProxyManager::XgetCantorelleDeviceLookup())
        m_deviceIdentity = lookup->XgetDeviceIDObj(static_cast<long long>(m_parameter->XgetDevicePhysicalID()));
    return m_deviceIdentity;
}

void XDSPCantorelleProxy::XclearDeviceIDCache()
{
    const juce::ScopedLock lock(m_identityLock);
    m_deviceIdentity = nullptr;
}

const juce::String& XDSPCantorelleProxy::XgetProtocolControlString() const
{
    auto* key = xkey();
    return key != nullptr ? key->XgetProtocolTargetString() : XDSPOrvaneParameterID::C_emptyProtocolString;
}

void XDSPCantorelleProxy::XobtainDSPWriteCommandString(juce::var value, juce::String& out)
{
    auto identity = XcopyDeviceIDCache();
    if (xkey() == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->XobtainDSPWriteCommandString: Null device ID object or Null parameter ID.");
        out = juce::String();
        return;
    }
    XCantorelleService::XgetInstance()->XobtainDSPWriteCommandString(identity.get(), XgetProtocolControlString(),
                                                                     static_cast<int>(value), out);
}

void XDSPCantorelleProxy::XobtainDSPReadCommandString(juce::String& out)
{
    auto identity = XcopyDeviceIDCache();
    if (xkey() == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->XobtainDSPReadCommandString: Null device ID object or Null parameter ID.");
        out = juce::String();
        return;
    }
    XCantorelleService::XgetInstance()->XobtainDSPReadCommandString(identity.get(), XgetProtocolControlString(), out);
}

bool XDSPCantorelleProxy::xDSPWrite()
{
    return xpacedWrite([this](const juce::var& value) {
        auto identity = XcopyDeviceIDCache();
        if (xkey() == nullptr || identity == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->xDSPWrite: Null device ID object or Null parameter ID.");
            return SendResult::NotSent;
        }
        const juce::ScopedLock sending(m_sendLock);
        if (!XCantorelleService::XgetInstance()->XsendDSPWrite(identity.get(), XgetProtocolControlString(),
                                                               static_cast<int>(value)))
        {
            XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->xDSPWrite: Error sending Cantorelle DSP write command");
            return SendResult::Failed;
        }
        return SendResult::Sent;
    });
}

bool XDSPCantorelleProxy::xDSPRead()
{
    auto identity = XcopyDeviceIDCache();
    if (xkey() == nullptr || identity == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->xDSPRead: Null device ID object or Null parameter ID.");
        return false;
    }
    juce::String text;
    {
        const juce::ScopedLock sending(m_sendLock);
        if (!XCantorelleService::XgetInstance()->XsendDSPRead(identity.get(), XgetProtocolControlString(), text))
        {
            XLogger::Xlog(XLOG_ERROR, "XDSPCantorelleProxy->xDSPRead: Error sending Cantorelle DSP read command");
            return false;
        }
    }
    juce::var value(text);
    xfinishRead(value, true);
    return true;
}
