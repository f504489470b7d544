#pragma once
// Identity of a device of the Cantorelle family, DSP devices reached over HTTP with JSON and
// found by service discovery: the base identity plus the network settings of the device's two
// Dante interfaces. Comparison and copy are the base ones: the Dante settings change only
// through their setters or a load, never through a heartbeat. The device list saves it as a
// DEVICE_CANTORELLE element.
#include "identity/XDanteInterfaceRecord.h"
#include "identity/XDeviceID.h"

class XCantorelleDeviceID : public XDeviceID
{
public:
    XCantorelleDeviceID() = default;
    ~XCantorelleDeviceID() override = default;

    /** Reads the base attributes, then the Dante ones; missing DHCP attributes load as off.
        False only when the base part fails. */
    bool XloadDeviceIDXMLAttribute(juce::XmlElement* element) override;
    /** Writes one whole DEVICE_CANTORELLE element. */
    bool XupdateDeviceIDXML(juce::FileOutputStream* stream) override;
    bool XupdateDeviceIDXMLAttribute(juce::FileOutputStream* stream) override;

    const unsigned char* XgetDeviceDante1Mac() const { return dante[0].mac; }
    const unsigned char* XgetDeviceDante1IP() const { return dante[0].ip; }
    const unsigned char* XgetDeviceDante1Gateway() const { return dante[0].gateway; }
    const unsigned char* XgetDeviceDante1SubnetMask() const { return dante[0].subnetMask; }
    bool XgetDeviceDante1DHCPEnabled() const { return dante[0].dhcp != 0; }
    const unsigned char* XgetDeviceDante2Mac() const { return dante[1].mac; }
    const unsigned char* XgetDeviceDante2IP() const { return dante[1].ip; }
    const unsigned char* XgetDeviceDante2Gateway() const { return dante[1].gateway; }
    const unsigned char* XgetDeviceDante2SubnetMask() const { return dante[1].subnetMask; }
    bool XgetDeviceDante2DHCPEnabled() const { return dante[1].dhcp != 0; }

    /** Copy 6 (MAC) or 4 bytes. */
    void XsetDeviceDante1Mac(const unsigned char* bytes);
    void XsetDeviceDante1IP(const unsigned char* bytes);
    void XsetDeviceDante1Gateway(const unsigned char* bytes);
    void XsetDeviceDante1SubnetMask(const unsigned char* bytes);
    void XsetDeviceDante1DHCPEnabled(bool enabled) { dante[0].dhcp = enabled ? 1 : 0; }
    void XsetDeviceDante2Mac(const unsigned char* bytes);
    void XsetDeviceDante2IP(const unsigned char* bytes);
    void XsetDeviceDante2Gateway(const unsigned char* bytes);
    void XsetDeviceDante2SubnetMask(const unsigned char* bytes);
    void XsetDeviceDante2DHCPEnabled(bool enabled) { dante[1].dhcp = enabled ? 1 : 0; }

private:
    using FieldTable = XIdentityFieldTable<XCantorelleDeviceID>;
    static const FieldTable& xfieldTable();

    XDanteInterfaceRecord dante[2];
};
