#include "identity/XDanteDeviceID.h"

#include "foundation/XLogger.h"

const XDanteDeviceID::FieldTable& XDanteDeviceID::xfieldTable()
{
    static const FieldTable table = [] {
        FieldTable t;
        using Wide = XNumberField<std::uint64_t>;
        using Int = XNumberField<int>;

        // The identifiers of maker and model say nothing about which device this is: they
        // are saved, but neither compared nor taken over from another identity.
        t.Xadd<Wide>("DANTE_MANUFACTURER_ID", XIDENTITY_MEMBER(manufacturerID)).writtenUnlessEmpty().notCompared().neverCopied();
        t.Xadd<Wide>("DANTE_MODEL_ID", XIDENTITY_MEMBER(modelID)).writtenUnlessEmpty().notCompared().neverCopied();
        t.Xadd<XTextField>("DANTE_VENDOR_NAME", XIDENTITY_MEMBER(vendor)).writtenUnlessEmpty();
        t.Xadd<XTextField>("DANTE_PRODUCT_TYPE", XIDENTITY_MEMBER(productType)).writtenUnlessEmpty();
        t.Xadd<XTextField>("DANTE_PRODUCT_VERSION", XIDENTITY_MEMBER(productVersion)).writtenUnlessEmpty();
        t.Xadd<XTextField>("DANTE_MODEL_NAME", XIDENTITY_MEMBER(danteModelName)).writtenUnlessEmpty();
        t.Xadd<XTextField>("DANTE_SW_VERSION", XIDENTITY_MEMBER(swVersion)).writtenUnlessEmpty();
        t.Xadd<XTextField>("DANTE_FW_VERSION", XIDENTITY_MEMBER(fwVersion)).writtenUnlessEmpty();
        t.Xadd<Wide>("DANTE_SRATE", XIDENTITY_MEMBER(samplingRate));
        t.Xadd<Wide>("DANTE_ENC", XIDENTITY_MEMBER(encoding));
        t.Xadd<XNumberField<std::uint32_t>>("DANTE_CAP_MASK", XIDENTITY_MEMBER(capability));
        t.Xadd<XFlagField>("DANTE_CLOCK_PREFERRED_MASTER", XIDENTITY_MEMBER(preferredMaster)).writtenOnlyWhenSet();
        t.Xadd<XFlagField>("DANTE_CLOCK_SLAVE_ONLY", XIDENTITY_MEMBER(slaveOnly)).writtenOnlyWhenSet();
        t.Xadd<Int>("DANTE_NUM_IN", XIDENTITY_MEMBER(numInputs));
        t.Xadd<Int>("DANTE_NUM_OUT", XIDENTITY_MEMBER(numOutputs));
        // The count comes before the interfaces: loading reads the entries below the count
        // it has just read, and copy and comparison look at the entries below it.
        t.Xadd<Int>("DANTE_NUM_INTERFACE", XIDENTITY_MEMBER(numInterfaces));
        for (int n = 0; n < C_interfaceCount; ++n)
        {
            const juce::String index(n);
            auto present = [n](const XDanteDeviceID& o) { return n < XidentityLoad(o.numInterfaces); };
            t.Xadd<XMacField>("DANTE_MAC_ADDRESS_" + index, [n](auto& o) -> auto& { return o.interfaces[n].mac; })
                .activeOnlyIf(present);
            t.Xadd<XIPField>("DANTE_IP_ADDRESS_" + index, [n](auto& o) -> auto& { return o.interfaces[n].ip; })
                .activeOnlyIf(present);
            t.Xadd<XIPField>("DANTE_SUBNET_" + index, [n](auto& o) -> auto& { return o.interfaces[n].subnetMask; })
                .activeOnlyIf(present);
            t.Xadd<XIPField>("DANTE_GATEWAY_" + index, [n](auto& o) -> auto& { return o.interfaces[n].gateway; })
                .activeOnlyIf(present);
            t.Xadd<XIPField>("DANTE_DNS_" + index, [n](auto& o) -> auto& { return o.interfaces[n].dns; })
                .activeOnlyIf(present);
            t.Xadd<XFlagField>("DANTE_DHCP_" + index, [n](auto& o) -> auto& { return o.interfaces[n].dhcp; })
                .activeOnlyIf(present);
        }
        // What the device offers may change with its settings; it does not tell devices apart.
        t.Xadd<ListField>("DANTE_AVAIL_SRATE", XIDENTITY_MEMBER(availableRates)).notCompared();
        t.Xadd<ListField>("DANTE_AVAIL_ENC", XIDENTITY_MEMBER(availableEncodings)).notCompared();
        return t;
    }();
    return table;
}

// ---- Per interface --------------------------------------------------------------------------

bool XDanteDeviceID::xcheckInterface(int index, const char* operation)
{
    if (index >= 0 && index < C_interfaceCount)
        return true;
    XLogger::Xlog(XLOG_ERROR, juce::String("XDanteDeviceID->") + operation + ": Invalid interface Number "
                                  + juce::String(index));
    return false;
}

std::optional<XMacAddress> XDanteDeviceID::XgetDanteDeviceMac(int index) const
{
    return xinterfaceBytes(index, &Interface::mac, "XgetDanteDeviceMac");
}

std::optional<XIPAddress> XDanteDeviceID::XgetDanteDeviceIP(int index) const
{
    return xinterfaceBytes(index, &Interface::ip, "XgetDanteDeviceIP");
}

std::optional<XIPAddress> XDanteDeviceID::XgetDanteDeviceSubnetMask(int index) const
{
    return xinterfaceBytes(index, &Interface::subnetMask, "XgetDanteDeviceSubnetMask");
}

std::optional<XIPAddress> XDanteDeviceID::XgetDanteDeviceGateway(int index) const
{
    return xinterfaceBytes(index, &Interface::gateway, "XgetDanteDeviceGateway");
}

std::optional<XIPAddress> XDanteDeviceID::XgetDanteDeviceDNS(int index) const
{
    return xinterfaceBytes(index, &Interface::dns, "XgetDanteDeviceDNS");
}

bool XDanteDeviceID::XgetDanteDeviceDHCP(int index) const
{
    return xcheckInterface(index, "XgetDanteDeviceDHCP") && XidentityLoad(interfaces[index].dhcp);
}

void XDanteDeviceID::XsetDanteDeviceMac(int index, const unsigned char* bytes)
{
    if (xcheckInterface(index, "XsetDanteDeviceMac"))
        XcopyByteGroup(interfaces[index].mac, bytes);
}

void XDanteDeviceID::XsetDanteDeviceIP(int index, const unsigned char* bytes)
{
    if (xcheckInterface(index, "XsetDanteDeviceIP"))
        XcopyByteGroup(interfaces[index].ip, bytes);
}

void XDanteDeviceID::XsetDanteDeviceSubnetMask(int index, const unsigned char* bytes)
{
    if (xcheckInterface(index, "XsetDanteDeviceSubnetMask"))
        XcopyByteGroup(interfaces[index].subnetMask, bytes);
}

void XDanteDeviceID::XsetDanteDeviceGateway(int index, const unsigned char* bytes)
{
    if (xcheckInterface(index, "XsetDanteDeviceGateway"))
        XcopyByteGroup(interfaces[index].gateway, bytes);
}

void XDanteDeviceID::XsetDanteDeviceDNS(int index, const unsigned char* bytes)
{
    if (xcheckInterface(index, "XsetDanteDeviceDNS"))
        XcopyByteGroup(interfaces[index].dns, bytes);
}

void XDanteDeviceID::XsetDanteDeviceDHCP(int index, bool enabled)
{
    if (xcheckInterface(index, "XsetDanteDeviceDHCP"))
        XidentityStore(interfaces[index].dhcp, enabled);
}
