// Conversions between the forms of MAC addresses, device IDs and IPv4 addresses, the check of
// an Ethernet set-up, and the host's own addresses. Every address that arrives in a message is
// untrusted: parsers check every character and never read past the text.
#include "foundation/XUtility.h"
#include "foundation/XLiteral.h"

#include <cstring>
#include <utility>

namespace
{
constexpr int macLength = 6;
constexpr int ipLength = 4;

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

juce::String macToText(const unsigned char* mac, const char* separator)
{
    juce::String text;
    for (int i = 0; i < macLength; ++i)
    {
        if (i > 0)
            text << separator;
        text << juce::String::toHexString(mac[i]).paddedLeft('0', 2).toUpperCase();
    }
    return text;
}

// One part of a dotted address: an optional leading "-" then decimal digits, valued 0 to 255.
// Digits are accumulated with a stop above 255 so that a long part cannot wrap into range.
bool parseAddressPart(const char* begin, const char* end, unsigned char& byte)
{
    if (begin >= end)
        return false;
    const char* p = begin;
    const bool negative = (*p == '-');
    if (negative)
        ++p;
    int value = 0;
    for (; p < end; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 255)
            return false;
    }
    if (negative && value != 0) // "-0" reads as 0; any other negative part is out of range
        return false;
    byte = static_cast<unsigned char>(value);
    return true;
}

bool isMulticastText(const juce::String& ipText)
{
    unsigned char bytes[ipLength];
    if (! XUtility::XconvertStringToIPAddress(ipText, bytes))
        return false;
    return bytes[0] >= 224 && bytes[0] <= 239;
}

juce::Array<juce::MACAddress> hostMacAddresses()
{
    juce::Array<juce::MACAddress> macs;
    juce::MACAddress::findAllAddresses(macs);
    return macs;
}

juce::Array<juce::IPAddress> hostIPv4Addresses()
{
    juce::Array<juce::IPAddress> ips;
    juce::IPAddress::findAllAddresses(ips, false);
    return ips;
}
} // namespace

juce::String XUtility::XconvertMacAddressToString(const unsigned char* mac)
{
    if (mac == nullptr)
        return {};
    return macToText(mac, "-");
}

juce::String XUtility::XconvertMacAddressToFileNameUse(const unsigned char* mac)
{
    if (mac == nullptr)
        return {};
    return macToText(mac, "");
}

juce::String XUtility::XconvertMacFileNameToMacAddressString(const juce::String& fileName)
{
    if (fileName.length() != 2 * macLength)
        return {};
    juce::String text;
    for (int i = 0; i < macLength; ++i)
    {
        if (i > 0)
            text << "-";
        text << fileName.substring(2 * i, 2 * i + 2);
    }
    return text;
}

bool XUtility::XconvertStringToMacAddress(const juce::String& text, unsigned char* mac)
{
    if (mac == nullptr)
        return false;

    // Positions are UTF-8 byte offsets; a non-ASCII byte is never a hex digit or separator.
    const char* bytes = text.toRawUTF8();
    const int length = static_cast<int>(text.getNumBytesAsUTF8());
    unsigned char parsed[macLength] = {};

    for (int i = 0; i < macLength; ++i)
    {
        const int start = 3 * i;
        if (start >= length)
        {
            std::memset(mac, 0, macLength);
            return false;
        }
        const int pairEnd = juce::jmin(start + 2, length);
        int value = 0;
        for (int k = start; k < pairEnd; ++k)
        {
            const int digit = hexDigitValue(bytes[k]);
            if (digit < 0)
            {
                std::memset(mac, 0, macLength);
                return false;
            }
            value = value * 16 + digit;
        }
        if (i < macLength - 1 && start + 2 < length
            && C_validMacSeparacter.indexOfChar(static_cast<juce::juce_wchar>(bytes[start + 2])) < 0)
        {
            std::memset(mac, 0, macLength);
            return false;
        }
        parsed[i] = static_cast<unsigned char>(value);
    }

    std::memcpy(mac, parsed, macLength);
    return true;
}

long long XUtility::XconvertMacAddressToID(const unsigned char* mac)
{
    if (mac == nullptr)
        return 0;
    long long id = 0;
    for (int i = 0; i < macLength; ++i)
        id = (id << 8) | mac[i];
    return id;
}

void XUtility::XconvertIDToMacAddress(long long id, unsigned char* mac)
{
    if (mac == nullptr)
        return;
    const auto bits = static_cast<unsigned long long>(id);
    for (int i = 0; i < macLength; ++i)
        mac[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void XUtility::XconvertCorrectIDToMacAddress(long long id, unsigned char* mac)
{
    if (mac == nullptr)
        return;
    const auto bits = static_cast<unsigned long long>(id);
    for (int i = 0; i < macLength; ++i)
        mac[i] = static_cast<unsigned char>(bits >> (8 * (macLength - 1 - i)));
}

juce::String XUtility::XconvertIpAddressToString(const unsigned char* ip)
{
    if (ip == nullptr)
        return {};
    return juce::String(static_cast<int>(ip[0])) + "." + juce::String(static_cast<int>(ip[1])) + "."
         + juce::String(static_cast<int>(ip[2])) + "." + juce::String(static_cast<int>(ip[3]));
}

juce::String XUtility::XconvertPellanorIpAddressToString(const unsigned char* ip)
{
    return XconvertIpAddressToString(ip);
}

juce::String XUtility::XconvertIpAddressToString(unsigned int ip)
{
    return juce::IPAddress(static_cast<juce::uint32>(ip)).toString();
}

bool XUtility::XconvertStringToIPAddress(const juce::String& text, unsigned char* ip)
{
    if (ip == nullptr)
        return false;
    std::memset(ip, 0, ipLength);

    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    unsigned char parsed[ipLength] = {};

    for (int i = 0; i < ipLength - 1; ++i)
    {
        const char* dot = p;
        while (dot < end && *dot != '.')
            ++dot;
        if (dot == end || dot == p || ! parseAddressPart(p, dot, parsed[i]))
            return false;
        p = dot + 1;
    }
    // The rest is the fourth part; a fifth part leaves a "." in it and fails the digit test.
    if (! parseAddressPart(p, end, parsed[ipLength - 1]))
        return false;

    std::memcpy(ip, parsed, ipLength);
    return true;
}

unsigned int XUtility::XconvertStringToIPAddress(const juce::String& text)
{
    unsigned char bytes[ipLength];
    if (! XconvertStringToIPAddress(text, bytes))
        return 0;
    return XconvertIpAddressToInt(bytes);
}

void XUtility::XconvertIpAddressToByteArray(unsigned int ip, unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    for (int i = 0; i < ipLength; ++i)
        bytes[i] = static_cast<unsigned char>(ip >> (8 * (ipLength - 1 - i)));
}

void XUtility::XconvertDanteIpAddressToByteArray(unsigned int ip, unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    for (int i = 0; i < ipLength; ++i)
        bytes[i] = static_cast<unsigned char>(ip >> (8 * i));
}

unsigned int XUtility::XconvertIpAddressToInt(const unsigned char* ip)
{
    if (ip == nullptr)
        return 0;
    return (static_cast<unsigned int>(ip[0]) << 24) | (static_cast<unsigned int>(ip[1]) << 16)
         | (static_cast<unsigned int>(ip[2]) << 8) | static_cast<unsigned int>(ip[3]);
}

void XUtility::XreverseIpAddressByteOrder(unsigned char* ip)
{
    if (ip == nullptr)
        return;
    std::swap(ip[0], ip[3]);
    std::swap(ip[1], ip[2]);
}

bool XUtility::XisSameIPAddress(const unsigned char* first, const unsigned char* second)
{
    if (first == nullptr || second == nullptr)
        return false;
    return std::memcmp(first, second, ipLength) == 0;
}

bool XUtility::XvalidateEthernetSetup(const unsigned char* ip, const unsigned char* gateway,
                                      const unsigned char* subnetMask, bool dhcp, juce::String& message)
{
    if (dhcp)
        return true;

    // A missing address is as unusable as an all-zero one.
    if (XconvertIpAddressToInt(ip) == 0 || XconvertIpAddressToInt(gateway) == 0
        || XconvertIpAddressToInt(subnetMask) == 0)
    {
        message = XLiteral::XgetString(XLITERAL_IP_CANNOT_BE_ZERO);
        return false;
    }
    if (! XvalidateEthernetSameSubnet(ip, gateway, subnetMask))
    {
        message = XLiteral::XgetString(XLITERAL_IP_GATEWAY_NOT_SAME_SEGMENT);
        return false;
    }
    return true;
}

bool XUtility::XvalidateEthernetSameSubnet(const unsigned char* first, const unsigned char* second,
                                           const unsigned char* subnetMask)
{
    if (first == nullptr || second == nullptr || subnetMask == nullptr)
        return false;
    for (int i = 0; i < ipLength; ++i)
        if (((first[i] ^ second[i]) & subnetMask[i]) != 0)
            return false;
    return true;
}

bool XUtility::XvalidateInterfacesSameSubnet(const unsigned char* ip, const juce::StringArray& interfaces,
                                             const unsigned char* subnetMask)
{
    if (ip == nullptr || subnetMask == nullptr)
        return false;
    for (const auto& text : interfaces)
    {
        unsigned char other[ipLength];
        XconvertStringToIPAddress(text, other); // an unreadable text counts as 0.0.0.0
        if (XvalidateEthernetSameSubnet(ip, other, subnetMask))
            return true;
    }
    return false;
}

juce::StringArray XUtility::xfilterMacAddressTexts(const juce::StringArray& macs)
{
    juce::StringArray kept;
    for (const auto& mac : macs)
        if (! mac.equalsIgnoreCase(C_filterOutMACs[0]))
            kept.add(mac);
    return kept;
}

juce::StringArray XUtility::xfilterIPAddressTexts(const juce::StringArray& ips)
{
    juce::StringArray kept;
    for (const auto& ip : ips)
        if (ip != C_filterOutIPs[0] && ip != C_filterOutIPs[1] && ! isMulticastText(ip))
            kept.add(ip);
    return kept;
}

juce::String XUtility::XgetSystemMacAddressList()
{
    juce::StringArray texts;
    for (const auto& mac : hostMacAddresses())
        texts.add(mac.toString());
    return texts.joinIntoString(", ");
}

void XUtility::XgetSystemFilteredMacAddressList(juce::StringArray& macs)
{
    macs.clear();
    juce::StringArray texts;
    for (const auto& mac : hostMacAddresses())
        texts.add(mac.toString());
    macs = xfilterMacAddressTexts(texts);
}

void XUtility::XgetSystemMacAddress(int index, unsigned char* mac)
{
    if (mac == nullptr)
        return;
    const auto macs = hostMacAddresses();
    if (macs.isEmpty())
        return;
    if (index < 0 || index >= macs.size())
        index = 0;
    std::memcpy(mac, macs.getReference(index).getBytes(), macLength);
}

juce::String XUtility::XgetSystemIPAddressList()
{
    juce::StringArray texts;
    for (const auto& ip : hostIPv4Addresses())
        texts.add(ip.toString());
    return texts.joinIntoString(", ");
}

void XUtility::XgetSystemFilteredIPAddressList(juce::StringArray& ips)
{
    ips.clear();
    juce::StringArray texts;
    for (const auto& ip : hostIPv4Addresses())
        texts.add(ip.toString());
    ips = xfilterIPAddressTexts(texts);
}

void XUtility::XgetSystemIPAddress(int index, unsigned char* ip)
{
    if (ip == nullptr)
        return;
    const auto ips = hostIPv4Addresses();
    if (ips.isEmpty())
        return;
    if (index < 0 || index >= ips.size())
        index = 0;
    std::memcpy(ip, ips.getReference(index).address, ipLength);
}
