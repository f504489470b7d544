#include "identity/XDeviceID.h"

#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <cstring>
#include <vector>

namespace
{
juce::String presetHashAttribute(int presetNumber)
{
    return "PRESET_HASH_" + juce::String(presetNumber);
}
} // namespace

XDeviceID::XDeviceID() = default;

XDeviceID::~XDeviceID() = default;

const XDeviceID::FieldTable& XDeviceID::xfieldTable()
{
    static const FieldTable table = [] {
        FieldTable t;
        // Saved base attributes, in writing order.
        t.Xadd<XNumberField<std::uint64_t>>("ID", XIDENTITY_MEMBER(deviceID));
        t.Xadd<XTextField>("NAME", XIDENTITY_MEMBER(deviceName)).writtenUnlessEmpty();
        t.Xadd<XTextField>("MODEL_NAME", XIDENTITY_MEMBER(modelName)).writtenUnlessEmpty();
        t.Xadd<XTextField>("VERSION", XIDENTITY_MEMBER(version)).writtenUnlessEmpty();
        t.Xadd<XMacField>("MAC", XIDENTITY_MEMBER(mac));
        t.Xadd<XIPField>("IP", XIDENTITY_MEMBER(ip));
        t.Xadd<XIPField>("GATEWAY", XIDENTITY_MEMBER(gateway));
        t.Xadd<XIPField>("SUBNET_MASK", XIDENTITY_MEMBER(subnetMask));
        // The DHCP byte is kept as stored, also when a file holds a value other than 0 or 1.
        t.Xadd<XNumberField<unsigned char>>("DHCP", XIDENTITY_MEMBER(dhcp));

        // Preset hashes: one PRESET_HASH_n per stored hash, n ascending. Loading leaves
        // exactly the hashes the element holds; an empty value removes the hash.
        auto& presets = t.XaddCustom().notCompared().copiedUnlessKeeping();
        // The table is a table of texts: it is read and changed under the texts' lock, and
        // written out from a copy taken under it.
        presets.assign = [](XDeviceID& target, const XDeviceID& source) {
            const std::lock_guard<std::mutex> lock(XidentityTextLock());
            target.presetHashes.clear();
            for (short n = 0; n < static_cast<short>(C_maxPresetHashes); ++n)
                if (source.presetHashes.contains(n))
                    target.presetHashes.set(n, source.presetHashes[n]);
        };
        presets.writeAttributes = [](const XDeviceID& o, juce::FileOutputStream* stream) {
            for (const auto& [n, hash] : o.xpresetHashesCopy())
                if (! XIdentityXML::XappendAttribute(stream, presetHashAttribute(n), XIdentityXML::XescapeText(hash)))
                    return false;
            return true;
        };
        presets.readAttributes = [](XDeviceID& o, const juce::XmlElement& e) {
            std::vector<juce::String> hashes;
            for (short n = 0; n < static_cast<short>(C_maxPresetHashes); ++n)
                hashes.push_back(e.getStringAttribute(presetHashAttribute(n)));
            const std::lock_guard<std::mutex> lock(XidentityTextLock());
            for (short n = 0; n < static_cast<short>(C_maxPresetHashes); ++n)
            {
                if (hashes[static_cast<size_t>(n)].isNotEmpty())
                    o.presetHashes.set(n, hashes[static_cast<size_t>(n)]);
                else
                    o.presetHashes.remove(n);
            }
        };

        // Run-time values that a copy carries over as they are (the broadcast address is not
        // recomputed by a copy) and that take no part in comparison.
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(ipText)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(broadcastText)).notCompared();
        t.Xadd<XIPField>(nullptr, XIDENTITY_MEMBER(broadcast)).notCompared();
        // The status words, the progress and its name belong to the identity's holder and are
        // never compared, copied or saved, so they have no row.
        return t;
    }();
    return table;
}

// ---- Virtual operations ---------------------------------------------------------------------

bool XDeviceID::XloadDeviceIDXML(juce::XmlElement* element)
{
    return XloadDeviceIDXMLAttribute(element);
}

bool XDeviceID::XloadDeviceIDXMLAttribute(juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    xfieldTable().XreadAttributes(*this, *element);
    ipText = XUtility::XconvertIpAddressToString(XIPField::load(ip).data());
    xupdateDeviceBroadcastIPAddress();
    return true;
}

bool XDeviceID::XupdateDeviceIDXML(juce::FileOutputStream* stream)
{
    return xwriteDeviceElement(stream, "DEVICE");
}

bool XDeviceID::XupdateDeviceIDXMLAttribute(juce::FileOutputStream* stream)
{
    return xfieldTable().XwriteAttributes(*this, stream);
}

bool XDeviceID::XisTheSameID(const XDeviceID* other) const
{
    if (other == nullptr)
        return false;
    return xfieldTable().XisSame(*this, *other);
}

void XDeviceID::XcopyFromIDObject(const XDeviceID* source, bool keepOwnPresetHashes)
{
    // A copy onto itself would empty the preset hashes before reading them.
    if (source == nullptr || source == this)
        return;
    xfieldTable().XcopyFields(*this, *source, keepOwnPresetHashes);
}

juce::String XDeviceID::XgetDeviceVersion() const
{
    return version;
}

bool XDeviceID::xwriteDeviceElement(juce::FileOutputStream* stream, const juce::String& tag)
{
    if (stream == nullptr || ! XXMLUtility::XappendText(stream, "\n<" + tag))
        return false;
    if (! XupdateDeviceIDXMLAttribute(stream))
        return false;
    return XXMLUtility::XappendText(stream, ">\n</" + tag + ">");
}

// ---- Setters --------------------------------------------------------------------------------

juce::String XDeviceID::xtextFromCString(const char* text, int limit)
{
    if (text == nullptr)
        return {};
    if (std::strlen(text) <= static_cast<size_t>(limit))
        return juce::String::fromUTF8(text);

    // Longer than its field: keep what comes before the first NUL or 0xFF byte, at most the
    // field's width, as a message's fixed-size field would hold it.
    std::vector<char> buffer(static_cast<size_t>(limit) + 1, 0);
    XUtility::XfillCharArrayWithCharArray(buffer.data(), limit, text, XUtility::XorvaneStringLength(text));
    buffer[static_cast<size_t>(limit)] = 0;
    return juce::String::fromUTF8(buffer.data());
}

void XDeviceID::XsetDeviceName(const char* name)
{
    deviceName = xtextFromCString(name, 32);
}

void XDeviceID::XsetDeviceModelName(const char* name)
{
    modelName = xtextFromCString(name, 32);
}

void XDeviceID::XsetDeviceVersion(const char* text)
{
    version = xtextFromCString(text, 16);
}

void XDeviceID::XsetDeviceMac(const unsigned char* bytes)
{
    XcopyByteGroup(mac, bytes);
}

void XDeviceID::XsetDeviceIP(const unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    XcopyByteGroup(ip, bytes);
    ipText = XUtility::XconvertIpAddressToString(bytes);
    xupdateDeviceBroadcastIPAddress();
}

void XDeviceID::XsetDeviceGateway(const unsigned char* bytes)
{
    XcopyByteGroup(gateway, bytes);
}

void XDeviceID::XsetDeviceSubnetMask(const unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    XcopyByteGroup(subnetMask, bytes);
    xupdateDeviceBroadcastIPAddress();
}

void XDeviceID::xupdateDeviceBroadcastIPAddress()
{
    const auto address = XIPField::load(ip);
    const auto mask = XIPField::load(subnetMask);
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>((address[i] & mask[i]) | static_cast<unsigned char>(~mask[i]));
    XcopyByteGroup(broadcast, bytes);
    broadcastText = XUtility::XconvertIpAddressToString(bytes);
}

juce::String XDeviceID::XgetDevicePresetHash(unsigned short presetNumber) const
{
    if (presetNumber >= C_maxPresetHashes)
        return {};
    auto key = static_cast<short>(presetNumber);
    const std::lock_guard<std::mutex> lock(XidentityTextLock());
    return presetHashes.contains(key) ? presetHashes[key] : juce::String();
}

void XDeviceID::XsetDevicePresetHash(unsigned short presetNumber, const juce::String& hash)
{
    if (presetNumber >= C_maxPresetHashes)
        return;
    const std::lock_guard<std::mutex> lock(XidentityTextLock());
    presetHashes.set(static_cast<short>(presetNumber), hash);
}

void XDeviceID::XclearAllPresetHash()
{
    const std::lock_guard<std::mutex> lock(XidentityTextLock());
    presetHashes.clear();
}

std::vector<std::pair<short, juce::String>> XDeviceID::xpresetHashesCopy() const
{
    std::vector<std::pair<short, juce::String>> hashes;
    const std::lock_guard<std::mutex> lock(XidentityTextLock());
    for (short n = 0; n < static_cast<short>(C_maxPresetHashes); ++n)
        if (presetHashes.contains(n))
            hashes.emplace_back(n, presetHashes[n]);
    return hashes;
}

// ---- Status words ---------------------------------------------------------------------------

bool XDeviceID::xupdateBits(std::atomic<std::uint32_t>& word, std::uint32_t bits, bool on)
{
    // One compare-and-swap per change: bits that other threads set or clear meanwhile are
    // never written back with a stale value.
    auto current = word.load(std::memory_order_acquire);
    for (;;)
    {
        std::uint32_t next;
        if (on && (current & bits) == 0)
            next = current | bits;
        else if (! on && (current & bits) != 0)
            next = current & ~bits;
        else
            return false;
        if (word.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

bool XDeviceID::XupdateDeviceStatus(OrvaneDeviceStatusFlag bits, bool on)
{
    return xupdateBits(statusFlags, bits, on);
}

bool XDeviceID::XupdateDeviceLocalStatus(OrvaneDeviceLocalStatusFlag bits, bool on)
{
    return xupdateBits(localStatusFlags, bits, on);
}

void XDeviceID::XupdateDeviceCurrentProgress(double fraction, const juce::String& name)
{
    localStatusFlags.fetch_or(LOCAL_STATUS_ACTION_IN_PROGRESS, std::memory_order_acq_rel);
    progressName = name;
    progress = fraction;
}

void XDeviceID::XclearDeviceCurrentProgress()
{
    localStatusFlags.fetch_and(~static_cast<std::uint32_t>(LOCAL_STATUS_ACTION_IN_PROGRESS), std::memory_order_acq_rel);
    progress = 0.0;
    progressName = juce::String();
}

bool XDeviceID::XisDeviceRTCError(bool& ahead) const
{
    auto word = XgetDeviceLocalStatusFlag();
    ahead = (word & LOCAL_STATUS_RTC_AHEAD) != 0;
    return (word & LOCAL_STATUS_RTC_ERROR) != 0;
}

// ---- Comparisons ----------------------------------------------------------------------------

bool XDeviceID::XisTheSameDeviceIDNumber(const XDeviceID* other) const
{
    return other != nullptr && XidentityLoad(deviceID) == XidentityLoad(other->deviceID);
}

bool XDeviceID::XisTheSameName(const XDeviceID* other) const
{
    return other != nullptr && deviceName == other->deviceName.get();
}

bool XDeviceID::XisTheSameDeviceModelName(const XDeviceID* other) const
{
    return other != nullptr && modelName == other->modelName.get();
}

bool XDeviceID::XisTheSameEthernetConfig(const juce::String& ipString, const juce::String& gatewayString,
                                         const juce::String& subnetMaskString, bool dhcpEnabled) const
{
    return ipText == ipString
        && XIPField::format(gateway) == gatewayString
        && XIPField::format(subnetMask) == subnetMaskString
        && (XidentityLoad(dhcp) != 0) == dhcpEnabled;
}
