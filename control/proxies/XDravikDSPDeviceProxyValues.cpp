// The DSP proxy's link to the DSP parameter proxies: which parameters of the device are
// proxied, and the hand-over of the values read from the device.
#include "proxies/XDravikDSPDeviceProxy.h"

#include "parameter/XDSPOrvaneParameterID.h"

void XDravikDSPDeviceProxy::xsplitProxiedParameters(const juce::Array<XDSPParameterID*>& proxied,
                                                    juce::Array<XDSPParameterID*>& dsp,
                                                    juce::Array<XDSPParameterID*>& controller)
{
    for (auto* key : proxied)
    {
        auto* own = dynamic_cast<XDSPOrvaneParameterID*>(key);
        if (own == nullptr)
            continue; // only the own family's parameters are read over this device's protocol
        (own->XgetProtocolTargetString().startsWith("/CTL/") ? controller : dsp).add(key);
    }
}

// The DSP parameter proxies and their manager join with their own classes; until then the
// device has no proxied parameter and nothing to hand values to.
juce::Array<XDSPParameterID*> XDravikDSPDeviceProxy::xproxiedParameters()
{
    return {};
}

void XDravikDSPDeviceProxy::xupdateParameterProxiesOnline(bool) {}

bool XDravikDSPDeviceProxy::xapplyDeviceCurrentValueToDSPProxy(unsigned char*, unsigned int)
{
    return true;
}

void XDravikDSPDeviceProxy::xdeReferenceAllDSPProxyObject()
{
    const juce::ScopedLock lock(m_referenceLock);
    m_referencedProxies.clear();
}
