#include "identity/XDeviceID.h"

#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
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
        // exactly the hashes the element holds; an empty value removes the hash. The table is
        // never changed in place: a copy shares the source's, a load builds a new one outside
        // the identity lock and swaps it in.
        auto& presets = t.XaddCustom(1).notCompared().copiedUnlessKeeping();
        presets.assign = [](XDeviceID& target, const XDeviceID& source, XIdentityLock& lock) {
            target.presetHashes.set(source.presetHashes.get(lock), lock);
        };
        presets.writeAttributes = [](const XDeviceID& o, juce::FileOutputStream* stream) {
            if (const auto hashes = o.presetHashes.get())
                for (const auto& [n, hash] : *hashes)
                    if (! XIdentityXML::XappendAttribute(stream, presetHashAttribute(n), XIdentityXML::XescapeText(hash)))
                        return false;
            return true;
        };
        presets.readAttributes = [](XDeviceID& o, const juce::XmlElement& e) {
            PresetHashList hashes;
            for (short n = 0; n < static_cast<short>(C_maxPresetHashes); ++n)
            {
                auto hash = e.getStringAttribute(presetHashAttribute(n));
                if (hash.isNotEmpty())
                    hashes.emplace_back(n, std::move(hash));
            }
            o.presetHashes.set(std::move(hashes));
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
    xupdateDeviceBroadcastIPAddress(nullptr, nullptr, true);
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
    const XIdentityLock lock;
    return xisSameBase(*other, lock);
}

void XDeviceID::XcopyFromIDObject(const XDeviceID* source, bool keepOwnPresetHashes)
{
    if (source == nullptr || source == this)
        return;
    XIdentityLock lock(xbaseHandleCount());
    xcopyBaseFields(*source, keepOwnPresetHashes, lock);
}

void XDeviceID::xcopyBaseFields(const XDeviceID& source, bool keepOwnPresetHashes, XIdentityLock& lock)
{
    xfieldTable().XcopyFields(*this, source, keepOwnPresetHashes, lock);
}

bool XDeviceID::xisSameBase(const XDeviceID& other, const XIdentityLock& lock) const
{
    return xfieldTable().XisSame(*this, other, lock);
}

size_t XDeviceID::xbaseHandleCount()
{
    return xfieldTable().XhandleCount();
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
    if (bytes != nullptr)
        xupdateDeviceBroadcastIPAddress(&ip, bytes, true);
}

void XDeviceID::XsetDeviceGateway(const unsigned char* bytes)
{
    XcopyByteGroup(gateway, bytes);
}

void XDeviceID::XsetDeviceSubnetMask(const unsigned char* bytes)
{
    if (bytes != nullptr)
        xupdateDeviceBroadcastIPAddress(&subnetMask, bytes, false);
}

void XDeviceID::xupdateDeviceBroadcastIPAddress(XIdentityBytes<4>* changed, const unsigned char* bytes, bool rebuildIPText)
{
    // The texts are made outside the identity lock; the address, the broadcast address and
    // their texts are then stored in one hold of it, unless another address or mask came
    // meanwhile, in which case they are derived again from that one.
    for (;;)
    {
        auto address = ip.get();
        auto mask = subnetMask.get();
        if (changed == &ip)
            std::memcpy(address.data(), bytes, address.size());
        else if (changed == &subnetMask)
            std::memcpy(mask.data(), bytes, mask.size());
        XIPAddress broadcastBytes;
        for (size_t i = 0; i < broadcastBytes.size(); ++i)
            broadcastBytes[i] = static_cast<unsigned char>((address[i] & mask[i]) | static_cast<unsigned char>(~mask[i]));
        juce::String broadcastString = XUtility::XconvertIpAddressToString(broadcastBytes.data());
        juce::String ipString = rebuildIPText ? XUtility::XconvertIpAddressToString(address.data()) : juce::String();

        XIdentityLock lock(2);
        if ((changed != &ip && ip.get() != address) || (changed != &subnetMask && subnetMask.get() != mask))
            continue;
        if (changed != nullptr)
            changed->set(bytes);
        broadcast.set(broadcastBytes);
        broadcastText.set(std::move(broadcastString), lock);
        if (rebuildIPText)
            ipText.set(std::move(ipString), lock);
        return;
    }
}

juce::String XDeviceID::XgetDevicePresetHash(unsigned short presetNumber) const
{
    if (presetNumber >= C_maxPresetHashes)
        return {};
    const auto hashes = presetHashes.get();
    if (hashes == nullptr)
        return {};
    const auto key = static_cast<short>(presetNumber);
    const auto at = std::lower_bound(hashes->begin(), hashes->end(), key,
                                     [](const auto& entry, short n) { return entry.first < n; });
    return at != hashes->end() && at->first == key ? at->second : juce::String();
}

void XDeviceID::XsetDevicePresetHash(unsigned short presetNumber, const juce::String& hash)
{
    if (presetNumber >= C_maxPresetHashes)
        return;
    const auto key = static_cast<short>(presetNumber);
    presetHashes.update([&](const PresetHashList* current) {
        auto next = std::make_shared<PresetHashList>();
        if (current != nullptr)
            *next = *current;
        const auto at = std::lower_bound(next->begin(), next->end(), key,
                                         [](const auto& entry, short n) { return entry.first < n; });
        if (at != next->end() && at->first == key)
            at->second = hash;
        else
            next->emplace(at, key, hash);
        return std::shared_ptr<const PresetHashList>(std::move(next));
    });
}

void XDeviceID::XclearAllPresetHash()
{
    presetHashes.set(XIdentityShared<PresetHashList>::Ptr());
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
    progress.store(fraction, std::memory_order_relaxed);
}

void XDeviceID::XclearDeviceCurrentProgress()
{
    localStatusFlags.fetch_and(~static_cast<std::uint32_t>(LOCAL_STATUS_ACTION_IN_PROGRESS), std::memory_order_acq_rel);
    progress.store(0.0, std::memory_order_relaxed);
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
    if (other == nullptr)
        return false;
    const XIdentityLock lock;
    return deviceName.get(lock) == other->deviceName.get(lock);
}

bool XDeviceID::XisTheSameDeviceModelName(const XDeviceID* other) const
{
    if (other == nullptr)
        return false;
    const XIdentityLock lock;
    return modelName.get(lock) == other->modelName.get(lock);
}

bool XDeviceID::XisTheSameEthernetConfig(const juce::String& ipString, const juce::String& gatewayString,
                                         const juce::String& subnetMaskString, bool dhcpEnabled) const
{
    return ipText == ipString
        && XIPField::format(gateway) == gatewayString
        && XIPField::format(subnetMask) == subnetMaskString
        && (XidentityLoad(dhcp) != 0) == dhcpEnabled;
}
