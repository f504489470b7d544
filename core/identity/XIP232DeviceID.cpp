#include "identity/XIP232DeviceID.h"

#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <cstring>
#include <mutex>

namespace
{
/** The access code's settings file holds one short element; anything near this size is not it. */
constexpr juce::int64 C_maxPasswordSettingSize = 1024 * 1024;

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

// Constant-initialised, so they are ready before any static constructor could use them.
unsigned char XIP232DeviceID::C_password[XIP232DeviceID::C_passwordLength] = {};
bool XIP232DeviceID::C_passwordIsSet = false;
std::mutex XIP232DeviceID::C_passwordLock;

bool XIP232DeviceID::XsetAdapterPassword(const juce::String& code)
{
    const bool valid = code.length() == C_passwordLength && code.containsOnly("0123456789");
    if (! valid)
    {
        // The text itself stays out of the log: it may be the code with a typing error.
        XLogger::Xlog(XLOG_ERROR, "XIP232DeviceID::XsetAdapterPassword: the access code must be six decimal digits");
        return false;
    }
    const std::lock_guard<std::mutex> guard(C_passwordLock);
    for (int i = 0; i < C_passwordLength; ++i)
        C_password[i] = static_cast<unsigned char>(code[i]);
    C_passwordIsSet = true;
    return true;
}

bool XIP232DeviceID::XgetAdapterPassword(unsigned char* code)
{
    const std::lock_guard<std::mutex> guard(C_passwordLock);
    if (! C_passwordIsSet || code == nullptr)
        return false;
    std::memcpy(code, C_password, sizeof(C_password));
    return true;
}

bool XIP232DeviceID::XhasAdapterPassword()
{
    const std::lock_guard<std::mutex> guard(C_passwordLock);
    return C_passwordIsSet;
}

void XIP232DeviceID::XclearAdapterPassword()
{
    const std::lock_guard<std::mutex> guard(C_passwordLock);
    std::memset(C_password, 0, sizeof(C_password));
    C_passwordIsSet = false;
}

bool XIP232DeviceID::XloadAdapterPasswordSetting()
{
    const juce::File file(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(C_passwordSettingFile));
    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
    {
        // Checked before JUCE's parser sees it: the first configuration record reads the file
        // under the service's lock, and a damaged file (an entity that expands without end,
        // say) must not hold discovery and stop with it.
        juce::String error;
        root = XXMLUtility::XparseXMLFile(file, C_maxPasswordSettingSize, error);
        if (root == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XIP232DeviceID::XloadAdapterPasswordSetting: cannot parse "
                                          + file.getFullPathName() + ": " + error);
            return false;
        }
    }
    const juce::XmlElement* element = root != nullptr ? root->getChildByName(C_passwordSettingTag) : nullptr;
    if (element == nullptr || ! element->hasAttribute(C_passwordSettingAttribute))
    {
        XLogger::Xlog(XLOG_ERROR, "XIP232DeviceID::XloadAdapterPasswordSetting: No RO232 access code setting in "
                                      + file.getFullPathName());
        return false;
    }
    return XsetAdapterPassword(element->getStringAttribute(C_passwordSettingAttribute));
}
