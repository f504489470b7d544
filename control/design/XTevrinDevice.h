#pragma once
// The wall controller of a project: a wall-mounted control unit whose display shows one panel
// of the project. Beyond the card-based base it holds two four-digit access passwords, a logo
// picture and the Lua drivers its panel uses. Pushing it writes the whole device description
// into "TevrinDevice.xml" and hands that file, with the descriptions of the generic protocols
// its panel uses and its driver list, to the wall controller.
//
// LOGO_DATA is the picture's bytes in standard Base64 (RFC 4648, with padding, no line
// breaks), so that the unit and any tool read it as written.
#include "design/XDravikControlDevice.h"

class XTevrinDevice : public XPanelDeviceBase
{
public:
    /** The object of its pages. */
    static constexpr OrvaneObjectID C_pageObjectID = 130023;
    static const juce::String C_allowedXMLNode[1]; // "TEVRIN_PANEL"

    explicit XTevrinDevice(XPhysicalDevice* device);
    ~XTevrinDevice() override;

    // ---- Object ---------------------------------------------------------------------------------------
    /** Passwords and logo emptied (the driver list stays), the base, then size 200 x 800. */
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** 69 and 70 take empty text or exactly four decimal digits; anything else changes nothing. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XcreateDefaultChild() override { return XcreateDefaultPanel() != nullptr; }
    /** A wall panel loaded from the template the definition names; null (logged) without one. */
    XBaseObject* XcreateDefaultPanel();
    bool XcreateObjectEditor(XBaseObject* parent, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child) override;

    // ---- Passwords and logo ----------------------------------------------------------------------------
    const juce::String& XgetConfigPassword() const { return m_configPassword; }
    const juce::String& XgetControlPassword() const { return m_controlPassword; }
    const juce::String& XgetLogoName() const { return m_logoName; }
    const void* XgetLogoData(int& size) const;
    const juce::MemoryBlock& XgetLogoMemoryBlock() const { return m_logoData; }
    /** Stores the name and marks the device modified. */
    void XsetLogoName(const juce::String& name);
    /** The picture's bytes (what the design tool loads from the picture file). */
    void XsetLogoData(const juce::MemoryBlock& data) { m_logoData = data; }

    // ---- Device file -------------------------------------------------------------------------------------
    bool XsaveTevrinDeviceXML(const juce::File& target);
    bool XsaveTevrinDeviceXML(const juce::String& path) { return XsaveTevrinDeviceXML(juce::File(path)); }
    bool XloadTevrinDeviceXML(const juce::File& source);
    /** Checks the header type (13) first; another type shows literal 2. */
    bool XloadTevrinDeviceXML(const juce::String& path);

    // ---- Pipeline -------------------------------------------------------------------------------------------
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;

    static bool XgenericCompileTevrinDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                            XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                            const juce::Array<XBaseObject*>& children, const juce::String& deviceName,
                                            XPhysicalDevice* physical, OrvaneResultStatus& status, juce::String& message);
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                    XPellanorPanelConfig* config, juce::Array<XPhysicalDevice*>& pushed,
                                                    const juce::String& luaDrivers, juce::String& message);

protected:
    const char* xdeviceElementName() const override { return "TEVRIN_DEVICE"; }
    /** Its own kind of page only (object 130023): a panel of another kind under "TEVRIN_PANEL"
        is written under its own element, which the device would not read back. */
    bool xholdsChild(const XBaseObject& child) const override { return child.XgetObjectID() == C_pageObjectID; }

private:
    XPellanorPanelConfig::Ptr m_panelConfig;
    juce::String m_configPassword;
    juce::String m_controlPassword;
    juce::String m_logoName;
    juce::MemoryBlock m_logoData;
};

/** The second wall-panel model: the wall controller in every respect, a class of its own so
    that the project and the mapping tell the model apart. */
class XZVROmeldaDevice : public XTevrinDevice
{
public:
    using XTevrinDevice::XTevrinDevice;
};
