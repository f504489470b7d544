#pragma once
// The settings singleton of the class library: the values of "Settings.xml", the program's
// settings folder and the program's own device identity ("SystemDevice.xml" or the default
// identity embedded in the program). The settings folder, the language and LOG_TO_FILE are
// kept in the base, where the foundation reads them (the logger for every line).
#include <juce_core/juce_core.h>

#include <atomic>

#include "foundation/XSystemSettingBase.h"
#include "identity/XDeviceID.h"

class XSystemSetting : public XSystemSettingBase
{
public:
    XSystemSetting();
    ~XSystemSetting();
    XSystemSetting(const XSystemSetting&) = delete;
    XSystemSetting& operator=(const XSystemSetting&) = delete;

    static constexpr int C_recentProjectCount = 10;
    static constexpr int C_languageCount = 7;
    static constexpr int C_regionCount = 8;

    // ---- Fields, read (and some written) directly by their users ------------------------
    // The own identity is not among them: it is replaced and deleted by
    // XinitializeSystemDevice/XsingletonCleanup, so it is reached through
    // XaccessSystemDevice() (locked) or XgetSystemDevice() (start-up code only). The language
    // (LANGUAGE) and the settings folder are fields of the base.

    bool m_secondStartup = false;       // stored, read by no operation
    bool m_changed = false;             // set by the recent-list and Lua-driver-list operations
    bool m_superUser = false;           // SUPER_USER
    bool m_factoryMode = false;         // FACTORY_MODE
    bool m_supportMode = false;         // SUPPORT_MODE
    bool m_displayStartup = false;      // DISPLAY_STARTUP
    bool m_skipDante = false;           // SKIP_DANTE
    bool m_logDSPDebug = false;         // LOG_DSP_DEBUG
    bool m_firstStartup = false;        // stored, read by no operation
    int m_region = 0;                   // REGION, kept as stored (outside C_regionName too); read by no operation
    juce::String m_userFolder;          // equal to the settings folder once initialised
    juce::String m_applicationName;
    juce::String m_applicationTitle;
    juce::String m_softwareVersion;
    juce::String m_lastUsedIP;          // LAST_USED_IP
    juce::String m_lastUsedMAC;         // LAST_USED_MAC
    int m_lastControlWidth = 0;         // LAST_CONTROL_WIDTH
    int m_lastControlHeight = 0;        // LAST_CONTROL_HEIGTH
    int m_eulaVersion = 0;              // EULA_VERSIOIN
    juce::String m_recentProjects[C_recentProjectCount]; // RECENT_0 .. RECENT_9, most recent first
    juce::String m_brandTreeText;       // SYSTEM_PELLANOR_BRAND_TREE
    juce::String m_typeTreeText;        // SYSTEM_PELLANOR_TYPE_TREE
    juce::String m_dspTreeText;         // DSP_TREE
    juce::String m_ctlTreeText;         // CTL_TREE
    juce::String m_controlTreeText;     // CONTROL_TREE
    juce::StringArray m_ownIPList;      // the program's own IPv4 addresses; broadcasts go out on each
    bool m_advanceProperty = false;     // ADVANCE_PROPERTY
    int m_consoleEditingSimplifyCount = 0; // CONSOLE_EDITING_SIMPLIFY_COUNT
    int m_offlineTolerance = 0;         // OFFLINE_TORANCE
    bool m_fullParamRead = false;       // FULL_PARAM_READ
    int m_dspPeriodicRead = 0;          // DSP_PERIODIC_READ
    int m_thirdPartyPeriodicRead = 0;   // DSP_3RD_PARTY_PERIODIC_READ, seconds
    juce::String m_luaDriverListVersion; // never saved; written through XsetLuaDriverListVersion
    juce::Array<unsigned int> m_installedLuaDrivers; // never saved
    juce::File m_homeFolder;

    // ---- Static members ------------------------------------------------------------------
    /** The one settings object: built before the static objects of the programs, with empty
        fields until the first XgetInstance, and destroyed after them all at exit. */
    static XSystemSetting C_Singleton;
    static bool C_classInitialized;
    /** The release note of the application version; its first line is "Version 4.9.0". */
    static const juce::String C_swReleaseNote;
    static const juce::String C_languageName[C_languageCount];
    static const juce::String C_regionName[C_regionCount];
    static const juce::String C_samplingRateName[3];
    static const juce::String C_bluetoothProfileName[3];
    static const juce::String C_bluetoothConnectModeName[2];
    static const juce::String C_usbConnectionTypeName[3];
    static const juce::StringArray C_defaultFontArray;

    /** The singleton; the first call runs the first-use initialisation. */
    static XSystemSetting* XgetInstance();
    /** The first-use initialisation (run by XgetInstance; running it again resets the
        settings to their first-use values and drops the own identity). */
    static void XsingletonInitialization();
    /** Deletes the own identity; every other field stays. */
    static void XsingletonCleanup();

    /** Sets up the settings folder and its folders and reads the settings file; answers
        true when the settings folder did not exist before. */
    bool XinitializeApplication(const char* applicationName, const char* applicationTitle,
                                bool firstStartup, bool secondStartup);

    /** Takes ownership of the identity and completes it from "SystemDevice.xml" or the
        embedded default, then from the MAC and IP texts. */
    void XinitializeSystemDevice(XDeviceID* identity, const juce::String& macText, const juce::String& ipText,
                                 const juce::StringArray& ipList, bool supportFirmwareUpgrade);
    void XinitializeSystemDevice(XDeviceID* identity, const juce::String& macText, const juce::String& ipText,
                                 const juce::StringArray& ipList);

    /** Writes the own identity to "SystemDevice.xml"; true when the file was replaced. */
    bool XsaveSystemDeviceXML();

    // ---- The settings file "Settings.xml" --------------------------------------------------
    bool XloadSystemXML();
    bool XloadSystemSettingXMLAttribute(juce::XmlElement* element);
    bool XsaveSystemXML();
    bool XupdateSystemSettingXMLAttribute(juce::FileOutputStream* stream);

    // ---- The own identity ----------------------------------------------------------------
    /** The own identity's status bits, 0 without an identity. Safe from any thread. */
    unsigned int XgetSystemDeviceStatusFlag();
    /** Sets or clears the mask's status bits of the own identity; false without an identity,
        otherwise whether the status word changed. Safe from any thread. */
    bool XupdateSystemDeviceStatusFlag(OrvaneDeviceStatusFlag mask, bool on);

    /** Holds the identity lock for as long as it lives, so that the own identity cannot be
        replaced or deleted while it is used from another thread. */
    class SystemDeviceAccess
    {
    public:
        explicit SystemDeviceAccess(XSystemSetting& owner);
        ~SystemDeviceAccess();
        SystemDeviceAccess(const SystemDeviceAccess&) = delete;
        SystemDeviceAccess& operator=(const SystemDeviceAccess&) = delete;
        SystemDeviceAccess(SystemDeviceAccess&& other) noexcept;
        SystemDeviceAccess& operator=(SystemDeviceAccess&&) = delete;

        XDeviceID* get() const { return device; }
        XDeviceID* operator->() const { return device; }
        explicit operator bool() const { return device != nullptr; }

    private:
        juce::CriticalSection* lock;
        XDeviceID* device;
    };
    /** The own identity (null before XinitializeSystemDevice) under the identity lock. */
    SystemDeviceAccess XaccessSystemDevice();
    /** The own identity without the lock: for start-up code that runs before any other
        thread can replace it. */
    XDeviceID* XgetSystemDevice() const { return m_systemDevice; }

    // ---- Recent projects and locally installed Lua drivers --------------------------------
    void XupdateRecentProjectList(const juce::String& projectPath);
    void XaddLocallyInstalledLuaDriverID(unsigned int driverID);
    void XremoveLocallyInstalledLuaDriverID(unsigned int driverID);
    void XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& result);
    /** The DRIVER_FILE_VERSION of the official Lua driver list, stored by the definition
        library manager whenever it reloads that list (under the lock of the two lists, so that
        a reader on another thread meets a whole text). */
    void XsetLuaDriverListVersion(const juce::String& version);
    juce::String XgetLuaDriverListVersion() const;

private:
    void xresetToFirstUseValues();
    void xapplyLanguage();
    bool xsaveSystemDeviceXMLLocked();
    bool xreadDocument(const juce::File& file, std::unique_ptr<juce::XmlElement>& root);

    XDeviceID* m_systemDevice = nullptr;
    juce::CriticalSection m_systemDeviceLock; // guards m_systemDevice (replacement and use)
    juce::CriticalSection m_settingsLock;     // guards the settings file, the two lists and the driver list version
    static std::atomic<bool> C_initializationDone;
};
