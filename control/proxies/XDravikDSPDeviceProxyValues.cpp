// The DSP proxy's link to the DSP parameter proxies: which parameters of the device are
// proxied, and the hand-over of the values read from the device.
#include "proxies/XDravikDSPDeviceProxy.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"

void XDravikDSPDeviceProxy::xsplitProxiedParameters(const std::vector<XDSPOrvaneParameterID>& proxied,
                                                    juce::OwnedArray<XDSPParameterID>& dsp,
                                                    juce::OwnedArray<XDSPParameterID>* controller)
{
    for (const auto& key : proxied)
    {
        auto* copy = new XDSPOrvaneParameterID(key);
        copy->XregenerateProxyKey();
        (controller != nullptr && key.XgetProtocolTargetString().startsWith("/CTL/") ? *controller : dsp).add(copy);
    }
}

std::vector<XDSPOrvaneParameterID> XDravikDSPDeviceProxy::xproxiedParameters(long long deviceID)
{
    // Only the own family's parameters are read over this device's protocol.
    if (auto* manager = XDSPProxyManager::XgetInstance())
        return manager->XcopyAllDSPProxyParametersForDevice<XDSPOrvaneParameterID>(deviceID);
    return {};
}

void XDravikDSPDeviceProxy::xupdateParameterProxiesOnline(bool online)
{
    if (auto* manager = XDSPProxyManager::XgetInstance())
        manager->XupdateDSPProxyOnlineStatus(static_cast<long long>(XgetDeviceID()), online);
}

bool XDravikDSPDeviceProxy::xapplyDeviceCurrentValueToDSPProxy(unsigned char* buffer, unsigned int length)
{
    auto* manager = XDSPProxyManager::XgetInstance();
    if (manager == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Cannot obtian DSP Proxy manager");
        return false;
    }
    const auto deviceID = static_cast<long long>(XgetDeviceID());
    XDSPOrvaneParameterID key;
    key.XsetDevicePhysicalID(static_cast<juce::uint64>(deviceID));
    key.XsetDSPDeviceType(OrvaneDSPType_Dravik);

    unsigned int position = 0;
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int targetLength = 0, valueLength = 0;
    // The targets new to the proxy once it holds its bound, told in one line for the reply:
    // a device naming ever new targets would otherwise grow the proxies (and the log) with
    // every reply, as they are kept until the proxy goes.
    int skipped = 0;
    juce::String firstSkipped;
    while (XUtility::XobtainNextTargetDataPairFromBuffer(buffer, length, position, target, targetLength, value, valueLength))
    {
        if (target == nullptr || targetLength == 0)
            continue;
        if (!key.XdecodeParameterFromControlString(reinterpret_cast<const char*>(target), targetLength))
            continue;
        key.XregenerateProxyKey();
        juce::String text = value != nullptr ? juce::String::fromUTF8(reinterpret_cast<const char*>(value), static_cast<int>(valueLength))
                                             : juce::String();

        if (!manager->XhasDSPProxy(deviceID, &key))
        {
            bool full = false;
            {
                const juce::ScopedLock lock(m_referenceLock);
                full = m_referencedProxies.size() >= XDSPProxyManager::C_maxProxiesMadeByValues;
            }
            if (full)
            {
                // Delivering the value would make the proxy all the same: the target is left.
                if (skipped++ == 0)
                    firstSkipped = key.XgetProtocolTargetString();
                continue;
            }
            XDSPProxy* proxy = manager->XgetDSPProxyObject(deviceID, &key);
            if (proxy == nullptr)
                continue;
            const juce::ScopedLock lock(m_referenceLock);
            if (!m_referencedProxies.contains(proxy))
            {
                m_referencedProxies.add(proxy);
                proxy->XaddReference();
            }
        }
        manager->XupdateDSPProxyValueFromNetwork(&key, text);
    }
    if (skipped > 0)
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: the device's proxy holds "
                                      + juce::String(XDSPProxyManager::C_maxProxiesMadeByValues)
                                      + " parameter proxies; no more are made: skipped " + juce::String(skipped)
                                      + (skipped == 1 ? " target" : " targets") + " new to it (the first: \"" + firstSkipped + "\")");
    return true;
}

void XDravikDSPDeviceProxy::xdeReferenceAllDSPProxyObject()
{
    const juce::ScopedLock lock(m_referenceLock);
    for (auto* proxy : m_referencedProxies)
        proxy->XremoveReference();
    m_referencedProxies.clear();
}
