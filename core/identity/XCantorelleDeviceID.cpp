#include "identity/XCantorelleDeviceID.h"

#include <cstring>

const XCantorelleDeviceID::FieldTable& XCantorelleDeviceID::xfieldTable()
{
    // Only saved and loaded: comparison and copy stay those of the base.
    static const FieldTable table = [] {
        FieldTable t;
        XaddDanteInterfaceRows(t, 1, XIDENTITY_MEMBER(dante[0]));
        XaddDanteInterfaceRows(t, 2, XIDENTITY_MEMBER(dante[1]));
        return t;
    }();
    return table;
}

bool XCantorelleDeviceID::XloadDeviceIDXMLAttribute(juce::XmlElement* element)
{
    if (! XDeviceID::XloadDeviceIDXMLAttribute(element))
        return false;
    xfieldTable().XreadAttributes(*this, *element);
    return true;
}

bool XCantorelleDeviceID::XupdateDeviceIDXML(juce::FileOutputStream* stream)
{
    return xwriteDeviceElement(stream, "DEVICE_CANTORELLE");
}

bool XCantorelleDeviceID::XupdateDeviceIDXMLAttribute(juce::FileOutputStream* stream)
{
    if (! XDeviceID::XupdateDeviceIDXMLAttribute(stream))
        return false;
    return xfieldTable().XwriteAttributes(*this, stream);
}

namespace
{
template <size_t N>
void copyBytes(unsigned char (&target)[N], const unsigned char* source)
{
    if (source != nullptr)
        std::memcpy(target, source, N);
}
} // namespace

void XCantorelleDeviceID::XsetDeviceDante1Mac(const unsigned char* bytes) { copyBytes(dante[0].mac, bytes); }
void XCantorelleDeviceID::XsetDeviceDante1IP(const unsigned char* bytes) { copyBytes(dante[0].ip, bytes); }
void XCantorelleDeviceID::XsetDeviceDante1Gateway(const unsigned char* bytes) { copyBytes(dante[0].gateway, bytes); }
void XCantorelleDeviceID::XsetDeviceDante1SubnetMask(const unsigned char* bytes) { copyBytes(dante[0].subnetMask, bytes); }
void XCantorelleDeviceID::XsetDeviceDante2Mac(const unsigned char* bytes) { copyBytes(dante[1].mac, bytes); }
void XCantorelleDeviceID::XsetDeviceDante2IP(const unsigned char* bytes) { copyBytes(dante[1].ip, bytes); }
void XCantorelleDeviceID::XsetDeviceDante2Gateway(const unsigned char* bytes) { copyBytes(dante[1].gateway, bytes); }
void XCantorelleDeviceID::XsetDeviceDante2SubnetMask(const unsigned char* bytes) { copyBytes(dante[1].subnetMask, bytes); }
