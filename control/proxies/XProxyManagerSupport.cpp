#include "proxies/XProxyManagerSupport.h"

#include "foundation/XUtility.h"

void XProxyManagerSupport::XfillHeartbeatIdentity(XDeviceID& identity, std::uint64_t id, const juce::String& model,
                                                  const juce::String& ip, const juce::String& gateway,
                                                  const juce::String& mask, bool dhcp)
{
    identity.XsetDeviceID(id);
    identity.XsetDeviceModelName(model);
    unsigned char bytes[6] = {};
    XUtility::XconvertCorrectIDToMacAddress(static_cast<long long>(id), bytes);
    identity.XsetDeviceMac(bytes);
    if (XUtility::XconvertStringToIPAddress(ip, bytes))
        identity.XsetDeviceIP(bytes);
    if (XUtility::XconvertStringToIPAddress(gateway, bytes))
        identity.XsetDeviceGateway(bytes);
    if (XUtility::XconvertStringToIPAddress(mask, bytes))
        identity.XsetDeviceSubnetMask(bytes);
    identity.XsetDeviceDHCPEnabled(dhcp);
}
