#pragma once
// The control device of a project: a touch-screen control panel whose pages are platform
// control panels. It carries the panel hardware's settings (three passwords, an access timeout,
// the screen menu), the Lua drivers its pages use and the DSP devices they control, each with
// the hash of the netlist compiled for it in this run. Compiling it points its pages at the
// mapped devices; pushing it writes the whole device description into one file, reads that
// file into a panel configuration together with the descriptions of the generic protocols its
// pages use, and hands the configuration to a platform control device or a touch controller,
// whose proxy uploads it on a worker.
//
// Transfer files. The push writes "<settings>/<device ID>temp_DravikControlDevice.xml" and
// "<settings>/<device ID>temp_ControlGenericProtocol.xml" and deletes both. A device file that
// cannot be written whole fails the push, a protocol file the push goes on without, so that
// nothing truncated is uploaded. The device file is written by the device's save, so a push
// that writes it clears the device's modified state as a save does.
#include "design/XBaseDevice.h"

#include "foundation/XXMLUtility.h"
#include "image/XPellanorPanelConfig.h"

#include <functional>

class XDevicePanel;

/** What the control device and the wall controller share: the pages, the installed Lua driver
    list and the steps of a push that turn the device file into a panel configuration. */
class XPanelDeviceBase : public XDravikBaseDevice
{
public:
    using XDravikBaseDevice::XDravikBaseDevice;

    // ---- Lua drivers -------------------------------------------------------------------------------
    void XclearLocallyInstalledLuaDriverID() { m_installedDrivers.clear(); }
    void XaddLocallyInstalledLuaDriverID(unsigned int id) { m_installedDrivers.addIfNotAlreadyThere(id); }
    /** Appends each installed ID the list does not yet hold, in order. */
    void XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& list) const;
    /** The installed list rebuilt from the pages, in the order they name the drivers. */
    void xupdateLuaDriverInstalledList();

    // ---- Pages --------------------------------------------------------------------------------------
    /** Every page adds the generic-protocol definition IDs its elements use, each once. */
    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids);
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids);
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& drivers);

    /** A transfer file: the settings folder, "/", the device ID as a signed decimal number,
        "temp_" and the name. */
    static juce::File XgetTransferFile(long long deviceID, const juce::String& name);
    /** Writes a file of the common form: the header of the type, what the body writes and the
        footer, through "temp_" and the file name in the settings folder, moved over the target
        once whole. The log lines begin with the prefix. */
    static bool XwriteDeviceFile(const juce::File& target, const juce::String& tempName, OrvaneXMLType type,
                                 const std::function<bool(juce::FileOutputStream*)>& body, const juce::String& prefix);

protected:
    /** The children that are pages, in list order. */
    juce::Array<XDevicePanel*> xpages() const;
    /** Every page compiles; false at the first that fails. */
    static bool xcompilePages(const juce::Array<XBaseObject*>& children, XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                              XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                              OrvaneResultStatus& status, juce::String& message);
    /** The installed IDs as unsigned decimal numbers joined by one blank. */
    juce::String xinstalledDriverText() const;
    /** The driver list a push hands to the controller: the installed IDs as
        XgetListOfLocallyInstalledLuaDriverID gives them into an empty list (each once), joined
        by one blank. */
    juce::String xpushedDriverText() const;
    void xsetInstalledDrivers(const juce::String& text);

    /** The push's panel configuration: the device file written by the save and read whole, and
        the pages' generic protocols exported into a file of their own and read whole. Null, with
        the literal of the failed save (saveLiteral) or of the failed read (68) in the message,
        when the device file cannot be written or read whole. A protocol the library does not
        hold writes nothing; a protocol file that cannot be written or read whole is removed and
        leaves the configuration without descriptions (logged), and the push goes on. The device
        file is always deleted; the protocol file unless keepProtocolFile. */
    XPellanorPanelConfig::Ptr xbuildPanelConfig(const juce::String& deviceFileName,
                                                const std::function<bool(const juce::File&)>& save, int saveLiteral,
                                                bool keepProtocolFile, juce::String& message);

    juce::Array<unsigned int> m_installedDrivers;
};

class XDravikControlDevice : public XPanelDeviceBase
{
public:
    /** The object of its pages. */
    static constexpr OrvaneObjectID C_pageObjectID = 130020;
    static const juce::String C_allowedXMLNode[1]; // "DRAVIK_PANEL"
    static const juce::String C_passwordTag;          // " PASSWORD=\""
    static const juce::String C_loadPasswordTag;      // " LOAD_PASSWORD=\""
    static const juce::String C_displayScreenMenuTag; // " SCREEN_MENU=\""
    static const juce::String C_accessPasswordTag;    // " ACCESS_PASSWORD=\""
    static const juce::String C_accessTimeoutTag;     // " ACCESS_TIMEOUT=\""

    explicit XDravikControlDevice(XPhysicalDevice* device);
    ~XDravikControlDevice() override;

    // ---- Object ---------------------------------------------------------------------------------------
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XcreateDefaultChild() override { return XcreateDefaultPage() != nullptr; }
    /** A platform control panel named "Page 1", added; null (logged) when none can be made. */
    XBaseObject* XcreateDefaultPage();
    /** Type 1; an editor per page as far as the factory makes them. */
    bool XcreateObjectEditor(XBaseObject* parent, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** The editor of one of the device's pages; false (logged) for another child. */
    bool XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child) override;

    // ---- Settings and lists ----------------------------------------------------------------------------
    const juce::String& XgetConfigPassword() const { return m_configPassword; }
    const juce::String& XgetAccessPassword() const { return m_accessPassword; }
    int XgetAccessTimeout() const { return m_accessTimeout; }
    bool XgetDisplayScreenMenu() const { return m_screenMenu; }
    const juce::Array<unsigned long long>& XgetDravikDSPDeviceList() const { return m_dspDevices; }
    const juce::StringArray& XgetDravikDSPNetlistHashList() const { return m_dspHashes; }
    /** Empties both lists, then every page adds the DSP devices it addresses, each once. */
    void XdetermineDravikDeviceList();
    void XclearDravikDeviceList();
    /** The DSP device list from the pages and, for each entry, the compiled netlist hash of the
        first platform DSP device of the array attached to that device (empty when none). */
    void XsetupDravikDSPDeviceList(const juce::Array<XBaseDevice*>& devices);
    void XupdateDravikControlObjectTargetDeviceID(unsigned short componentID, juce::int64 deviceID);

    // ---- Device file -------------------------------------------------------------------------------------
    bool XsaveDravikControlDeviceXML(const juce::File& target);
    bool XsaveDravikControlDeviceXML(const juce::String& path) { return XsaveDravikControlDeviceXML(juce::File(path)); }
    bool XloadDravikControlDeviceXML(const juce::File& source);
    /** Checks the header type (3) first; another type shows literal 2. */
    bool XloadDravikControlDeviceXML(const juce::String& path);
    bool XexportUniversalControlDesign(const juce::File& target);

    // ---- Pipeline -------------------------------------------------------------------------------------------
    void XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                  XDeviceDSPTypeMap& dspTypes) override;
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override
    {
        return XgenericValidateDeviceForSave(status, message);
    }
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;

    static bool XgenericCompileDravikControlDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                   XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                   const juce::Array<XBaseObject*>& children, OrvaneResultStatus& status,
                                                   juce::String& message);
    static bool XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String& message);
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                    XPellanorPanelConfig* config, juce::Array<XPhysicalDevice*>& pushed,
                                                    const juce::String& luaDrivers, juce::String& message);

    /** The panel configuration while a push builds it; null otherwise. */
    XPellanorPanelConfig* XgetPanelConfig() const { return m_panelConfig.get(); }

protected:
    const char* xdeviceElementName() const override { return "DRAVIK_CONTROL_DEVICE"; }
    /** Its own kind of page only (object 130020): a panel of another kind under "DRAVIK_PANEL"
        is written under its own element, which the device would not read back. */
    bool xholdsChild(const XBaseObject& child) const override { return child.XgetObjectID() == C_pageObjectID; }

private:
    XPellanorPanelConfig::Ptr m_panelConfig;
    juce::String m_configPassword;
    juce::String m_loadPassword;
    juce::String m_accessPassword;
    int m_accessTimeout = -1;
    bool m_screenMenu = true;
    juce::Array<unsigned long long> m_dspDevices;
    juce::StringArray m_dspHashes;
};
