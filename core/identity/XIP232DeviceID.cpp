#include "identity/XIP232DeviceID.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>
#include <mutex>

namespace
{
/** The access code, shared by every adapter; set from the configuration at run time. */
struct AdapterPassword
{
    std::mutex lock;
    bool isSet = false;
    unsigned char code[XIP232DeviceID::C_passwordLength] = {};
};

AdapterPassword& adapterPassword()
{
    static AdapterPassword password;
    return password;
}

juce::String versionTextOf(std::uint8_t status)
{
    return juce::String(status >> 4) + "." + juce::String(status & 0x0F);
}
} // namespace

XIP232DeviceID::XIP232DeviceID()
{
    XsetDeviceName(juce::String("VKS-410"));
    XsetDeviceModelName(juce::String("VKS-410"));
    XsetDeviceDHCPEnabled(false);
}

const XIP232DeviceID::FieldTable& XIP232DeviceID::xfieldTable()
{
    static const FieldTable table = [] {
        FieldTable t;
        using Byte = XNumberField<std::uint8_t>;
        using Port = XNumberField<std::uint16_t>;

        t.Xadd<Byte>("RO232_VER", XIDENTITY_MEMBER(versionStatus));
        t.Xadd<XIPField>("TARGET_IP", XIDENTITY_MEMBER(targetIP));
        t.Xadd<Port>("TARGET_PORT", XIDENTITY_MEMBER(targetPort));
        t.Xadd<Port>("DEVICE_PORT", XIDENTITY_MEMBER(devicePort));
        t.Xadd<Byte>("RO232_MODE", XIDENTITY_MEMBER(mode));
        t.Xadd<XNumberField<std::uint32_t>>("BAUDRATE", XIDENTITY_MEMBER(baudRate));
        t.Xadd<Byte>("RO232_PARAM", XIDENTITY_MEMBER(commParam));
        t.Xadd<Port>("RO232_ID", XIDENTITY_MEMBER(adapterID));
        t.Xadd<Byte>("RO232_IDTYPE", XIDENTITY_MEMBER(idType));
        // The texts follow their numbers: copied with them, never compared or saved.
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(versionText)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(targetIPText)).notCompared();
        return t;
    }();
    return table;
}

// ---- Virtual operations ---------------------------------------------------------------------

bool XIP232DeviceID::XloadDeviceIDXMLAttribute(juce::XmlElement* element)
{
    if (! XFamilyDeviceID::XloadDeviceIDXMLAttribute(element))
        return false;
    // The texts follow the numbers just read.
    XsetVersionStatus(XgetVersionStatus());
    const auto target = XgetTargetIP();
    XsetTargetIP(target.data());
    return true;
}

// ---- Adapter settings -----------------------------------------------------------------------

void XIP232DeviceID::XsetVersionStatus(std::uint8_t status)
{
    juce::String text = versionTextOf(status);
    XIdentityLock lock(1);
    XidentityStore(versionStatus, status);
    versionText.set(std::move(text), lock);
}

void XIP232DeviceID::XsetTargetIP(const unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    juce::String text = XUtility::XconvertIpAddressToString(bytes);
    XIdentityLock lock(1);
    targetIP.set(bytes);
    targetIPText.set(std::move(text), lock);
}

// ---- The access code ------------------------------------------------------------------------

bool XIP232DeviceID::XsetAdapterPassword(const juce::String& code)
{
    const bool valid = code.length() == C_passwordLength && code.containsOnly("0123456789");
    if (! valid)
    {
        // The text itself stays out of the log: it may be the code with a typing error.
        XLogger::Xlog(XLOG_ERROR, "XIP232DeviceID::XsetAdapterPassword: the access code must be six decimal digits");
        return false;
    }
    auto& password = adapterPassword();
    const std::lock_guard<std::mutex> guard(password.lock);
    for (int i = 0; i < C_passwordLength; ++i)
        password.code[i] = static_cast<unsigned char>(code[i]);
    password.isSet = true;
    return true;
}

bool XIP232DeviceID::XgetAdapterPassword(unsigned char* code)
{
    auto& password = adapterPassword();
    const std::lock_guard<std::mutex> guard(password.lock);
    if (! password.isSet || code == nullptr)
        return false;
    std::memcpy(code, password.code, sizeof(password.code));
    return true;
}

bool XIP232DeviceID::XhasAdapterPassword()
{
    auto& password = adapterPassword();
    const std::lock_guard<std::mutex> guard(password.lock);
    return password.isSet;
}

void XIP232DeviceID::XclearAdapterPassword()
{
    auto& password = adapterPassword();
    const std::lock_guard<std::mutex> guard(password.lock);
    std::memset(password.code, 0, sizeof(password.code));
    password.isSet = false;
}
