#include "setting/XSystemSetting.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XStartupOrder.h"

#include "foundation/BinaryData.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XTooltips.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIdentityFileAccess.h"
#include "identity/XPellanorDeviceID.h"
#include "program/XProgramProfile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace
{
const char* const C_settingsFileName = "Settings.xml";
const char* const C_systemDeviceFileName = "SystemDevice.xml";
const char* const C_tempPrefix = "temp_";
const char* const C_systemSettingsTag = "SYSTEM_SETTINGS";
const char* const C_deviceTag = "DEVICE";
const char* const C_embeddedSystemDevice = "SystemDevice_xml";
const char* const C_luaDriverCacheFolder = "/root/data/LuaDriverCache";
const char* const C_recentPrefix = "RECENT_";
constexpr int C_streamBufferSize = 32768;

juce::String attribute(const char* name, const juce::String& value)
{
    return XXMLUtility::C_sspace + name + XXMLUtility::C_sequal + XXMLUtility::C_squot + value + XXMLUtility::C_squot;
}

bool isTrue(const juce::XmlElement& element, const char* name)
{
    return element.getStringAttribute(name) == XXMLUtility::C_strue;
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Writes through a fresh "temp_" file that replaces the target only when everything was
    written, so a failed save never leaves a truncated document behind. The result alone
    reports a failure. */
template <typename WriteBody>
bool writeThroughTemporaryFile(const juce::File& temporary, const juce::File& target, bool ownerOnly,
                               WriteBody&& writeBody)
{
    if (ownerOnly)
    {
        // The file carries device passwords: only its owner may read it. The rename below
        // keeps the mode of the temporary file.
        XIdentityFileAccess::XcreateOwnerOnlyFile(temporary);
    }
    else
    {
        if (temporary.existsAsFile())
            temporary.deleteFile();
        temporary.create();
    }
    if (!temporary.existsAsFile())
        return false;

    {
        std::unique_ptr<juce::FileOutputStream> stream = temporary.createOutputStream(C_streamBufferSize);
        if (stream == nullptr || stream->failedToOpen())
            return false;
        if (!writeBody(stream.get()))
            return false;
        // A document the disk did not take whole must not replace the one before it.
        if (!XUtility::XflushStreamWhole(*stream))
            return false;
    }

    return temporary.moveFileTo(target);
}

/** The default identity document embedded in this program, parsed; null when it is missing. */
std::unique_ptr<juce::XmlElement> parseEmbeddedSystemDevice()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(C_embeddedSystemDevice, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    juce::XmlDocument document(juce::String::fromUTF8(data, size));
    return document.getDocumentElement();
}
} // namespace

bool XSystemSetting::C_classInitialized = false;
std::atomic<bool> XSystemSetting::C_initializationDone { false };

// Lines end with a single line feed, whatever the platform that shows the note.
const juce::String XSystemSetting::C_swReleaseNote DRAVIK_STARTUP_STEP(12)(
    "Version 4.9.0\n"
    "\n"
    "New features:\n"
    "- Project-wide preset recall, copy and removal over every DSP device of a project\n"
    "- Lua device drivers with their own control pages\n"
    "- Schedules and third-party control lists compiled for the platform DSP device\n"
    "\n"
    "Enhancements:\n"
    "- Faster loading and saving of large projects\n"
    "- A project file is replaced only once its new copy is complete, with three backups\n"
    "\n"
    "Fixed faults:\n"
    "- A failed write of the project file no longer leaves a truncated file behind\n"
    "- CAN panel resources with special characters load back as saved\n"
    "\n"
    "Known faults:\n"
    "- None\n");

const juce::String XSystemSetting::C_languageName DRAVIK_STARTUP_STEP(14)[C_languageCount] = {
    "English", "Simplify Chinese", "Traditional Chinese", "German", "Italian", "French", "Spanish"
};
const juce::String XSystemSetting::C_regionName DRAVIK_STARTUP_STEP(14)[C_regionCount] = {
    "All", "Europe", "North_America", "South_America", "Africa", "Asia_Pacific", "China", "Others"
};
const juce::String XSystemSetting::C_samplingRateName DRAVIK_STARTUP_STEP(14)[3] = { "48KHz", "96KHz", "192KHz" };
const juce::String XSystemSetting::C_bluetoothProfileName DRAVIK_STARTUP_STEP(14)[3] = { "HFP", "A2DP + AVRCP", "HFP + A2DP + AVRCP" };
const juce::String XSystemSetting::C_bluetoothConnectModeName DRAVIK_STARTUP_STEP(14)[2] = {
    "Manual - Always require pairing button press",
    "Reconnect - Allow reconnection from host device"
};
const juce::String XSystemSetting::C_usbConnectionTypeName DRAVIK_STARTUP_STEP(14)[3] = {
    "Speakerphone: Disable Computer AEC", "Speakerphone: Enabled Computer AEC", "Line In/Out"
};
const juce::StringArray XSystemSetting::C_defaultFontArray DRAVIK_STARTUP_STEP(14);

// ---- Life cycle -------------------------------------------------------------------------------

// Built after the release note and before the name lists, ahead of every static object of the
// programs, so that a first use from another file's static initialiser finds it built and a
// destructor of such an object may still read it.
XSystemSetting XSystemSetting::C_Singleton DRAVIK_STARTUP_STEP(13);

XSystemSetting::XSystemSetting() = default;

XSystemSetting::~XSystemSetting()
{
    const juce::ScopedLock lock(m_systemDeviceLock);
    delete m_systemDevice;
    m_systemDevice = nullptr;
}

XSystemSetting* XSystemSetting::XgetInstance()
{
    if (!C_initializationDone.load(std::memory_order_acquire))
    {
        // The first use is normally on the start-up thread, but a use from another thread must
        // not see half-set fields. The lock is recursive, so a use from within the
        // initialisation finds C_classInitialized set and does not start it again.
        static juce::CriticalSection initializationLock;
        const juce::ScopedLock lock(initializationLock);
        if (!C_classInitialized)
        {
            XsingletonInitialization();
            C_initializationDone.store(true, std::memory_order_release);
        }
    }
    return &C_Singleton;
}

void XSystemSetting::XsingletonInitialization()
{
    C_classInitialized = true;
    C_Singleton.xresetToFirstUseValues();
}

void XSystemSetting::xresetToFirstUseValues()
{
    {
        const juce::ScopedLock lock(m_systemDeviceLock);
        delete m_systemDevice;
        m_systemDevice = nullptr;
    }
    m_superUser = false;
    m_factoryMode = false;
    m_supportMode = false;
    m_displayStartup = true;
    m_skipDante = false;
    m_logToFile = false;
    m_logDSPDebug = false;
    m_language = XLANGUAGE_ENGLISH;
    m_eulaVersion = 0;
    m_offlineTolerance = 3;
    m_dspPeriodicRead = 0;
    m_fullParamRead = true;
    m_thirdPartyPeriodicRead = 5;
    m_region = 1;
    m_softwareVersion = juce::String::fromUTF8(XgetProgramProfile().softwareVersion);
    xapplyLanguage();
    for (auto& slot : m_recentProjects)
        slot.clear();
    m_advanceProperty = false;
    m_brandTreeText.clear();
    m_typeTreeText.clear();
    m_dspTreeText.clear();
    m_ctlTreeText.clear();
    m_controlTreeText.clear();
    m_homeFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

void XSystemSetting::XsingletonCleanup()
{
    const juce::ScopedLock lock(C_Singleton.m_systemDeviceLock);
    delete C_Singleton.m_systemDevice;
    C_Singleton.m_systemDevice = nullptr;
}

void XSystemSetting::xapplyLanguage()
{
    // The language indexes the text tables and the help-file names; a value from an edited
    // file that names no column is English.
    const XLanguage language = XtoValidLanguage(m_language);
    XLiteral::XsetLanguage(language);
    XLabelText::XsetLanguage(language);
    XTooltips::XsetLanguage(language);
}

// ---- Application set-up ------------------------------------------------------------------------

bool XSystemSetting::XinitializeApplication(const char* applicationName, const char* applicationTitle,
                                            bool firstStartup, bool secondStartup)
{
    m_applicationName = juce::String::fromUTF8(applicationName != nullptr ? applicationName : "");
    m_applicationTitle = juce::String::fromUTF8(applicationTitle != nullptr ? applicationTitle : "");
    m_secondStartup = secondStartup;
    m_firstStartup = firstStartup;

    juce::PropertiesFile::Options options;
    options.applicationName = m_applicationName;
    options.osxLibrarySubFolder = "Application Support";
    // With no file suffix the default file is "<home>/.<name>/<name>." on Linux; the folder is
    // that path without its trailing full stop.
    juce::String folder = options.getDefaultFile().getFullPathName();
    while (folder.endsWithChar('.'))
        folder = folder.dropLastCharacters(1);
    m_settingsFolder = folder;
    m_userFolder = m_settingsFolder;

    bool created = false;
    const juce::File settingsFolder(m_settingsFolder);
    if (!settingsFolder.exists())
    {
        created = true;
        settingsFolder.createDirectory();
    }
    const juce::File userFolder(m_userFolder);
    if (!userFolder.exists())
        userFolder.createDirectory();

    for (const juce::String& path : { m_settingsFolder + "/FirmwareCache", m_settingsFolder + "/DSPDesignTemplate",
                                      XgetDevicePath(C_luaDriverCacheFolder) })
    {
        const juce::File folderFile(path);
        if (!folderFile.exists())
            folderFile.createDirectory();
    }

    XloadSystemXML();
    m_changed = false;
    xapplyLanguage();
    return created;
}

bool XSystemSetting::xreadDocument(const juce::File& file, std::unique_ptr<juce::XmlElement>& root)
{
    root.reset();
    if (!file.existsAsFile())
        return false;
    // A damaged file is refused before JUCE's parser sees it, and nothing outside it is read.
    // What this program writes reads back, whatever its texts hold; a file that cannot be read
    // loads nothing, and like every other failure of these two files that is told by the
    // result alone.
    juce::String error;
    root = XXMLUtility::XparseXMLFile(file, error);
    return root != nullptr;
}

// ---- The own identity ---------------------------------------------------------------------------

void XSystemSetting::XinitializeSystemDevice(XDeviceID* identity, const juce::String& macText, const juce::String& ipText,
                                             const juce::StringArray& ipList)
{
    XinitializeSystemDevice(identity, macText, ipText, ipList, false);
}

void XSystemSetting::XinitializeSystemDevice(XDeviceID* identity, const juce::String& macText, const juce::String& ipText,
                                             const juce::StringArray& ipList, bool supportFirmwareUpgrade)
{
    if (identity == nullptr)
    {
        logError("XSystemSetting::XinitializeSystemDevice: no identity given");
        return;
    }

    // Held throughout, so that the status operations of other threads never see the identity
    // between its replacement and the end of its set-up.
    const juce::ScopedLock lock(m_systemDeviceLock);
    if (m_systemDevice != identity)
        delete m_systemDevice;
    m_systemDevice = identity;
    m_ownIPList = ipList;

    const juce::File deviceFile(XgetSettingsFilePath(C_systemDeviceFileName));
    if (deviceFile.exists())
    {
        std::unique_ptr<juce::XmlElement> root;
        if (xreadDocument(deviceFile, root))
        {
            for (auto* element : root->getChildWithTagNameIterator(C_deviceTag))
                identity->XloadDeviceIDXML(element);
        }

        // The model is the program's, not the file's: a file from another model is corrected.
        juce::String embeddedModelName;
        if (auto embedded = parseEmbeddedSystemDevice())
            for (auto* element : embedded->getChildWithTagNameIterator(C_deviceTag))
                embeddedModelName = element->getStringAttribute("MODEL_NAME");
        if (embeddedModelName.isNotEmpty() && embeddedModelName != identity->XgetDeviceModelName())
        {
            identity->XsetDeviceModelName(embeddedModelName);
            xsaveSystemDeviceXMLLocked();
        }
    }
    else if (auto embedded = parseEmbeddedSystemDevice())
    {
        for (auto* element : embedded->getChildWithTagNameIterator(C_deviceTag))
            identity->XloadDeviceIDXML(element);
    }

    unsigned char ipBytes[4] = {};
    XUtility::XconvertStringToIPAddress(ipText, ipBytes);
    identity->XsetDeviceIP(ipBytes);

    if (macText.isNotEmpty())
    {
        unsigned char macBytes[6] = {};
        XUtility::XconvertStringToMacAddress(macText, macBytes);
        identity->XsetDeviceMac(macBytes);
        identity->XsetDeviceID(static_cast<std::uint64_t>(XUtility::XconvertMacAddressToID(macBytes)));
    }

    identity->XsetDeviceVersion(m_softwareVersion);

    if (supportFirmwareUpgrade)
        if (auto* pellanor = dynamic_cast<XPellanorDeviceID*>(identity))
            pellanor->XsetDeviceSupportFWUpgrade(true);

    m_lastUsedIP = ipText;
    m_lastUsedMAC = macText;

    XsaveSystemXML();
}

bool XSystemSetting::XsaveSystemDeviceXML()
{
    const juce::ScopedLock lock(m_systemDeviceLock);
    return xsaveSystemDeviceXMLLocked();
}

bool XSystemSetting::xsaveSystemDeviceXMLLocked()
{
    if (m_systemDevice == nullptr)
        return false;
    XDeviceID* identity = m_systemDevice;
    const juce::File temporary(XgetSettingsFilePath(juce::String(C_tempPrefix) + C_systemDeviceFileName));
    const juce::File target(XgetSettingsFilePath(C_systemDeviceFileName));
    return writeThroughTemporaryFile(temporary, target, true,
        [identity](juce::FileOutputStream* stream)
        {
            const juce::String tag(C_deviceTag);
            return XXMLUtility::XwriteXMLHeader(stream, ORVANE_XML_TYPE_SYSTEM)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_slt + tag)
                && identity->XupdateDeviceIDXMLAttribute(stream)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_sgt)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_scloselt + tag
                                                        + XXMLUtility::C_sgt + XXMLUtility::C_snewline)
                && XXMLUtility::XwriteXMLFooter(stream);
        });
}

unsigned int XSystemSetting::XgetSystemDeviceStatusFlag()
{
    const juce::ScopedLock lock(m_systemDeviceLock);
    return m_systemDevice != nullptr ? m_systemDevice->XgetDeviceStatusFlag() : 0u;
}

bool XSystemSetting::XupdateSystemDeviceStatusFlag(OrvaneDeviceStatusFlag mask, bool on)
{
    const juce::ScopedLock lock(m_systemDeviceLock);
    if (m_systemDevice == nullptr)
        return false;
    return m_systemDevice->XupdateDeviceStatus(mask, on);
}

XSystemSetting::SystemDeviceAccess XSystemSetting::XaccessSystemDevice()
{
    return SystemDeviceAccess(*this);
}

XSystemSetting::SystemDeviceAccess::SystemDeviceAccess(XSystemSetting& owner)
    : lock(&owner.m_systemDeviceLock), device(nullptr)
{
    lock->enter();
    device = owner.m_systemDevice;
}

XSystemSetting::SystemDeviceAccess::SystemDeviceAccess(SystemDeviceAccess&& other) noexcept
    : lock(other.lock), device(other.device)
{
    other.lock = nullptr;
    other.device = nullptr;
}

XSystemSetting::SystemDeviceAccess::~SystemDeviceAccess()
{
    if (lock != nullptr)
        lock->exit();
}

// ---- The settings file ---------------------------------------------------------------------------

bool XSystemSetting::XloadSystemXML()
{
    const juce::ScopedLock lock(m_settingsLock);
    const juce::File file(XgetSettingsFilePath(C_settingsFileName));
    if (!file.exists())
        return false;

    std::unique_ptr<juce::XmlElement> root;
    if (!xreadDocument(file, root))
        return false;
    juce::XmlElement* settings = root->getChildByName(C_systemSettingsTag);
    if (settings == nullptr)
        return false;
    return XloadSystemSettingXMLAttribute(settings);
}

bool XSystemSetting::XloadSystemSettingXMLAttribute(juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    const juce::ScopedLock lock(m_settingsLock);

    // Both kept as stored, and the next save writes back what the file held. Every reader of
    // the language takes a value outside the seven columns as English (xapplyLanguage, the
    // lookups, the brand's help files); no operation reads the region.
    m_language = XCheckedNumber::XreadIntAttribute(*element, "LANGUAGE");
    m_region = XCheckedNumber::XreadIntAttribute(*element, "REGION");
    m_superUser = isTrue(*element, "SUPER_USER");
    m_factoryMode = isTrue(*element, "FACTORY_MODE");
    m_supportMode = isTrue(*element, "SUPPORT_MODE");
    m_displayStartup = isTrue(*element, "DISPLAY_STARTUP");
    m_skipDante = isTrue(*element, "SKIP_DANTE");
    m_logToFile = isTrue(*element, "LOG_TO_FILE");
    m_logDSPDebug = isTrue(*element, "LOG_DSP_DEBUG");
    m_lastUsedIP = element->getStringAttribute("LAST_USED_IP");
    m_lastUsedMAC = element->getStringAttribute("LAST_USED_MAC");
    m_lastControlWidth = XCheckedNumber::XreadIntAttribute(*element, "LAST_CONTROL_WIDTH");
    m_lastControlHeight = XCheckedNumber::XreadIntAttribute(*element, "LAST_CONTROL_HEIGTH");
    m_eulaVersion = XCheckedNumber::XreadIntAttribute(*element, "EULA_VERSIOIN");
    m_consoleEditingSimplifyCount = XCheckedNumber::XreadIntAttribute(*element, "CONSOLE_EDITING_SIMPLIFY_COUNT");
    m_offlineTolerance = XCheckedNumber::XreadIntAttribute(*element, "OFFLINE_TORANCE", 3);
    m_fullParamRead = isTrue(*element, "FULL_PARAM_READ");
    m_dspPeriodicRead = XCheckedNumber::XreadIntAttribute(*element, "DSP_PERIODIC_READ");
    m_thirdPartyPeriodicRead = XCheckedNumber::XreadIntAttribute(*element, "DSP_3RD_PARTY_PERIODIC_READ", 5);
    m_advanceProperty = isTrue(*element, "ADVANCE_PROPERTY");
    m_brandTreeText = element->getStringAttribute("SYSTEM_PELLANOR_BRAND_TREE");
    m_typeTreeText = element->getStringAttribute("SYSTEM_PELLANOR_TYPE_TREE");
    m_dspTreeText = element->getStringAttribute("DSP_TREE");
    m_ctlTreeText = element->getStringAttribute("CTL_TREE");
    m_controlTreeText = element->getStringAttribute("CONTROL_TREE");
    return true;
}

bool XSystemSetting::XsaveSystemXML()
{
    const juce::ScopedLock lock(m_settingsLock);
    const juce::File temporary(XgetSettingsFilePath(juce::String(C_tempPrefix) + C_settingsFileName));
    const juce::File target(XgetSettingsFilePath(C_settingsFileName));
    const bool saved = writeThroughTemporaryFile(temporary, target, false,
        [this](juce::FileOutputStream* stream)
        {
            const juce::String tag(C_systemSettingsTag);
            return XXMLUtility::XwriteXMLHeader(stream, ORVANE_XML_TYPE_SYSTEM)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_slt + tag)
                && XupdateSystemSettingXMLAttribute(stream)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_sgt)
                && XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_scloselt + tag
                                                        + XXMLUtility::C_sgt + XXMLUtility::C_snewline)
                && XXMLUtility::XwriteXMLFooter(stream);
        });
    if (saved)
        m_changed = false;
    return saved;
}

bool XSystemSetting::XupdateSystemSettingXMLAttribute(juce::FileOutputStream* stream)
{
    if (stream == nullptr)
        return false;
    const juce::ScopedLock lock(m_settingsLock);

    struct Row
    {
        const char* name;
        bool written;
        juce::String value;
    };
    auto flag = [](const char* name, bool value) { return Row { name, value, XXMLUtility::C_strue }; };
    auto number = [](const char* name, int value, bool written) { return Row { name, written, juce::String(value) }; };
    auto text = [](const char* name, const juce::String& value, bool written)
    { return Row { name, written, XXMLUtility::XconvertTextForXML(value) }; };

    // The writing order is the file's order; readers of older files depend on nothing else.
    std::vector<Row> rows {
        number("LANGUAGE", m_language, true),
        number("REGION", m_region, true),
        flag("SUPER_USER", m_superUser),
        flag("FACTORY_MODE", m_factoryMode),
        flag("SUPPORT_MODE", m_supportMode),
        flag("DISPLAY_STARTUP", m_displayStartup),
        flag("SKIP_DANTE", m_skipDante),
        flag("LOG_TO_FILE", m_logToFile),
        flag("LOG_DSP_DEBUG", m_logDSPDebug),
        text("LAST_USED_IP", m_lastUsedIP, true),
        text("LAST_USED_MAC", m_lastUsedMAC, true),
        number("LAST_CONTROL_WIDTH", m_lastControlWidth, m_lastControlWidth != 0),
        number("LAST_CONTROL_HEIGTH", m_lastControlHeight, m_lastControlHeight != 0),
        number("EULA_VERSIOIN", m_eulaVersion, m_eulaVersion != 0),
        number("CONSOLE_EDITING_SIMPLIFY_COUNT", m_consoleEditingSimplifyCount, true),
        number("OFFLINE_TORANCE", m_offlineTolerance, true),
        flag("FULL_PARAM_READ", m_fullParamRead),
        number("DSP_PERIODIC_READ", m_dspPeriodicRead, true),
        number("DSP_3RD_PARTY_PERIODIC_READ", m_thirdPartyPeriodicRead, true),
    };
    for (const Row& row : rows)
        if (row.written && !XXMLUtility::XappendText(stream, attribute(row.name, row.value)))
            return false;

    for (int slot = 0; slot < C_recentProjectCount; ++slot)
    {
        if (m_recentProjects[slot].isEmpty())
            continue;
        const juce::String name = C_recentPrefix + juce::String(slot);
        if (!XXMLUtility::XappendText(stream, attribute(name.toRawUTF8(), XXMLUtility::XconvertTextForXML(m_recentProjects[slot]))))
            return false;
    }

    std::vector<Row> tail {
        flag("ADVANCE_PROPERTY", m_advanceProperty),
        text("SYSTEM_PELLANOR_BRAND_TREE", m_brandTreeText, m_brandTreeText.isNotEmpty()),
        text("SYSTEM_PELLANOR_TYPE_TREE", m_typeTreeText, m_typeTreeText.isNotEmpty()),
        text("DSP_TREE", m_dspTreeText, m_dspTreeText.isNotEmpty()),
        text("CONTROL_TREE", m_controlTreeText, m_controlTreeText.isNotEmpty()),
        text("CTL_TREE", m_ctlTreeText, m_ctlTreeText.isNotEmpty()),
    };
    for (const Row& row : tail)
        if (row.written && !XXMLUtility::XappendText(stream, attribute(row.name, row.value)))
            return false;
    return true;
}

// ---- Recent projects and locally installed Lua drivers ------------------------------------------

void XSystemSetting::XupdateRecentProjectList(const juce::String& projectPath)
{
    const juce::ScopedLock lock(m_settingsLock);
    // Move to front: every entry before the path (or all of them, for a new path) moves down
    // by one; the last entry falls off when the path is new.
    juce::String carried = projectPath;
    for (auto& slot : m_recentProjects)
    {
        if (slot == projectPath)
        {
            slot = carried;
            break;
        }
        std::swap(slot, carried);
    }
    m_changed = true;
    XsaveSystemXML();
}

void XSystemSetting::XaddLocallyInstalledLuaDriverID(unsigned int driverID)
{
    const juce::ScopedLock lock(m_settingsLock);
    m_installedLuaDrivers.addIfNotAlreadyThere(driverID);
    m_changed = true;
    XsaveSystemXML();
}

void XSystemSetting::XremoveLocallyInstalledLuaDriverID(unsigned int driverID)
{
    const juce::ScopedLock lock(m_settingsLock);
    m_installedLuaDrivers.removeAllInstancesOf(driverID);
    m_changed = true;
    XsaveSystemXML();
}

void XSystemSetting::XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& result)
{
    const juce::ScopedLock lock(m_settingsLock);
    for (unsigned int id : m_installedLuaDrivers)
        result.addIfNotAlreadyThere(id);
}

void XSystemSetting::XsetLuaDriverListVersion(const juce::String& version)
{
    const juce::ScopedLock lock(m_settingsLock);
    m_luaDriverListVersion = version;
}

juce::String XSystemSetting::XgetLuaDriverListVersion() const
{
    const juce::ScopedLock lock(m_settingsLock);
    return m_luaDriverListVersion;
}
