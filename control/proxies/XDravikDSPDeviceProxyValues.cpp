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
    return true;
}

void XDravikDSPDeviceProxy::xdeReferenceAllDSPProxyObject()
{
    const juce::ScopedLock lock(m_referenceLock);
    for (auto* proxy : m_referencedProxies)
        proxy->XremoveReference();
    m_referencedProxies.clear();
}
