#pragma once
// The control panel documents, one class per kind of panel: PC, small, touch, web, CAN and
// Lua panels, the own family's control panel, the wall controller's panel and the CAN
// controller; the expandable panel, which multiplies its elements per channel, has a file of
// its own. The factory gives them no checker.
//
// Every panel keeps a password with its log-out settings and a background (colour, picture
// name and the picture's bytes); its children are control and drawing elements ("COMPONENT").
// A device that owns panels drives them while the project compiles: the panel re-targets its
// control elements to the mapped physical devices and reports the protocols, Lua drivers and
// devices they use. Each kind writes its own element, and the kinds with a panel file save it
// through a "temp_" file of the settings folder. The Lua panel is a page of a Lua driver
// document, which reaches it through XLuaDriverPage (lua/XLuaDriverPage.h).
#include "compilable/OrvaneResultStatus.h"
#include "design/XDevicePanel.h"
#include "elements/XDeviceMaps.h"
#include "lua/XLuaDriverPage.h"

#include "model/OrvaneObjectID.h"
#include "model/XUndoableContainer.h"

class XPellanorMiniPanelConfig;
class XPellanorPanelImageConfig;

/** What tells the panel kinds apart in their files. */
struct XPanelKind
{
    const char* className;
    const char* elementName;
    /** Empty for a kind without a panel file of its own. */
    const char* fileName;
    int fileType;
    unsigned int pasteBit;
};

class XControlPanelContainer : public XUndoableContainer, public XDevicePanel
{
public:
    static const juce::String C_allowedXMLNode[1];
    static const juce::String C_allowSizeNames[3];
    static const int C_allowWidthList[3];
    static const int C_allowHeightList[3];
    static const juce::String C_passwordTag;       // " PASSWORD=\""
    static const juce::String C_autoLogoutTag;     // " AUTO_LOGOUT=\""
    static const juce::String C_timeoutLogoutTag;  // " TIMEOUT_LOGOUT=\""
    static const juce::String C_timeoutTimeTag;    // " TIMEOUT_TIME=\""
    static const juce::String C_timeoutHomeTag;    // " TIMEOUT_HOME=\""
    static const juce::String C_bgColorTag;        // " BG_COLOR=\""
    static const juce::String C_imgNameTag;        // " BG_IMAGE=\""
    static const juce::String C_imgDataTag;        // " BG_IMAGE_DATA=\""
    static const juce::String C_imgLocationTag;    // " SYS=\""

    static constexpr int C_defaultTimeoutTime = 120;

    XControlPanelContainer();
    ~XControlPanelContainer() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The kind's element: "\n<" and its name, the attributes and children, its end tag. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XallowComponentPaste(unsigned int mask) override { return (mask & xkind().pasteBit) != 0; }
    /** Password (70), auto logout (152) and timeout logout (153) while there is a password,
        timeout time (209) while it applies, timeout home (201); the geometry entries of the
        bases are left out. Then the kind's own entries. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** An empty password turns both log-outs off; a timeout time below 1 is 120. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    /** The designer's display and editors, which this system does not build: the factory
        answers null, so these give null or false. */
    virtual XBaseObject* XcreateControlDisplay(XBaseObject* parent);
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child) override;

    /** Every control element takes the physical devices of the maps. Always true. */
    virtual bool XcompilePanel(const XDeviceMaps& maps, OrvaneResultStatus& status, juce::String& message);
    /** A device's compile of its page: the project's maps as the elements take them. */
    bool XcompileDevicePanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                             XDeviceDSPTypeMap& dspTypes, OrvaneResultStatus& status, juce::String& message) override;

    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) override;
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) override;
    void XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids) override;
    void XupdateDravikControlObjectTargetDeviceID(unsigned short permID, juce::int64 deviceID) override;
    void XupdateUIObjectLuaDriverID(unsigned int driverID) override;
    /** The three lists together: the union over the elements, in child order of first use. */
    void XdetermineGenericProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                   juce::Array<XDeviceGenericParameterID*>& deviceParams);
    void XdetermineLuaDriverProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                     juce::Array<XDeviceGenericParameterID*>& deviceParams);
    void XsynchronizeAllChildControlWithRemoteDSPValue();
    void XforceUpdateAllChildControlComponent();
    /** Only the third-party and generic elements whose protocol reads periodically. */
    void XsynchronizeAll3rdPartyControlWithRemoteDSPValue();
    /** Whether the panel's owner takes own-family control elements: its definition says so, or
        it is a Lua driver document. */
    bool XisSupportDravikControlElement() const;
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& permToDriver) override;

    /** The background (under its list name) and the buttons' pictures join the list; false at
        the first element that fails. */
    bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message);
    bool XloadBackgroundImageDataFromImageName(juce::String& message);
    bool XloadBackgroundImageDataFromFile(const juce::String& path, juce::String& message);

    bool XhasPanelPassword() const { return m_password.isNotEmpty(); }
    const juce::String& XgetPanelPassword() const { return m_password; }
    const juce::String& XgetBackgroundColorName() const { return m_bgColour; }
    const juce::String& XgetBackgroundImageName() const { return m_imageName; }
    bool XhasBackgroundImageData() const { return m_imageData.getSize() > 0 && ! m_imageStale; }
    juce::MemoryBlock* XgetBackgroundImageDataPtr() { return &m_imageData; }
    const juce::MemoryBlock& XgetBackgroundImageData() const { return m_imageData; }
    bool XisAutoLogout() const { return m_autoLogout; }
    bool XisTimeoutLogout() const { return m_timeoutLogout; }
    bool XisTimeoutHome() const { return m_timeoutHome; }
    int XgetTimeoutTime() const { return m_timeoutTime; }
    bool XisSystemImage() const { return m_systemImage; }

    /** Background edits of the property pages of the Lua and platform panels: "DEFAULT" is
        the empty colour; a new picture name makes the old bytes stale, an empty one drops them. */
    void XsetBackgroundColorName(const juce::String& name);
    void XsetBackgroundImageName(const juce::String& name);

    // ---- panel files (kinds that have one) ------------------------------------------------

    bool XsavePanelXML(const juce::File& file);
    bool XsavePanelXML(const juce::String& path) { return XsavePanelXML(juce::File(path)); }
    bool XloadPanelXML(const juce::File& file);
    /** Checks the file type of the header first; another type shows the invalid-file prompt. */
    bool XloadPanelXML(const juce::String& path);
    bool XloadContainerXMLFromResource(const char* name) override;

protected:
    virtual const XPanelKind& xkind() const;
    /** The kind adds or removes entries of the document's property list. */
    virtual void xadjustPropertyList(XPropertyDataList&, bool /*editable*/) {}
    /** The screen panels' background entries: 154 colour and 155 picture name. */
    void xaddBackgroundProperties(XPropertyDataList& list, bool editable);
    bool xupdateBackgroundProperty(OrvanePropertyID id, juce::var& value);
    /** Whether the kind loads itself from built-in resources (the container's refusal else). */
    virtual bool xloadsFromResource() const { return false; }
    /** Panel elements only (controls and drawings): they are what a panel writes as
        "COMPONENT" and reads back. */
    bool xholdsChild(const XBaseObject& child) const override;

    template <class Operation>
    void xforEachControl(Operation operation);
    /** The project's maps as the elements take them. */
    static void xelementMaps(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                             XDeviceDSPTypeMap& dspTypes, XDeviceMaps& maps);

private:
    juce::String m_bgColour;
    juce::MemoryBlock m_imageData;
    juce::String m_imageName;
    bool m_systemImage = true;
    bool m_imageStale = false;
    juce::String m_password;
    bool m_autoLogout = false;
    bool m_timeoutLogout = false;
    bool m_timeoutHome = false;
    int m_timeoutTime = C_defaultTimeoutTime;
};

class XControlPanelPCContainer : public XControlPanelContainer
{
protected:
    const XPanelKind& xkind() const override;
};

class XControlPanelMiniContainer : public XControlPanelContainer
{
public:
    /** Fills the image afresh with the items of the panel's mini controls, in child order, each
        bound first to the devices of the maps. A control "to all devices" writes its items once
        per DSP device of the maps, in the maps' own order. Items beyond the image's 240 are
        left out without a word. False (status 2) without an image or when an item cannot be
        written. */
    virtual bool XcompileMiniPanel(const XDeviceMaps& maps, XPellanorMiniPanelConfig* image, OrvaneResultStatus& status,
                                   juce::String& message);
    bool XcompileDeviceMiniPanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                 XDeviceDSPTypeMap& dspTypes, XPellanorMiniPanelConfig* image, OrvaneResultStatus& status,
                                 juce::String& message) override;

protected:
    const XPanelKind& xkind() const override;
    void xadjustPropertyList(XPropertyDataList& list, bool editable) override;
    bool xloadsFromResource() const override { return true; }
};

class XControlPanelTouchContainer : public XControlPanelContainer
{
public:
    static const juce::String C_allowSizeNames[1];
    static const int C_allowWidthList[1];
    static const int C_allowHeightList[1];

    XControlPanelTouchContainer();

protected:
    const XPanelKind& xkind() const override;
};

/** A web control page of a site master: written as a page file ("<web name>.html") and an
    object list ("javascript/XObjectList_<n>.js") of the web folder, and as the web server's
    lines of the parameters its elements show (XControlPanelWebPage.cpp). */
class XControlPanelWebContainer : public XControlPanelContainer, public XDeviceWebPage
{
public:
    juce::String XgetWebPageName() const override { return XgetComponentName(); }
    juce::String XgetWebPagePassword() const override { return XgetPanelPassword(); }
    bool XcompileWebPage(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                         XDeviceDSPTypeMap& dspTypes, OrvaneResultStatus& status, juce::String& message) override
    {
        return XcompileDevicePanel(deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message);
    }
    bool XgenerateWebPageImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message) override
    {
        return XgenerateImageList(list, status, message);
    }
    bool XgenerateContainerWebFiles(XWebParameterPageMap& parameterPages, int& pageIndex) override;
    bool XgenerateContainerWebConfigFiles(juce::FileOutputStream* stream, XWebParameterPageMap& parameterPages) override;

protected:
    const XPanelKind& xkind() const override;
};

/** The control panel of the own family's control devices, and of generic-protocol and Dante
    devices ("DRAVIK_PANEL", panel file "Panel.xml"). */
class XDravikControlPanelContainer : public XControlPanelContainer
{
public:
    static const juce::String C_allowSizeNames[10];
    static const int C_allowWidthList[10];
    static const int C_allowHeightList[10];

    XDravikControlPanelContainer();
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

protected:
    const XPanelKind& xkind() const override;
    void xadjustPropertyList(XPropertyDataList& list, bool editable) override;
};

/** A page of a Lua driver document ("LUA_PANEL", object 130027): the driver's user interface,
    whose control elements address the driver's named UI objects. It has no panel file of its
    own; its password and log-out settings are read and written but not offered for editing. */
class XControlPanelLuaContainer : public XControlPanelContainer, public XLuaDriverPage
{
public:
    static const juce::String C_allowSizeNames[10];
    static const int C_allowWidthList[10];
    static const int C_allowHeightList[10];

    XControlPanelLuaContainer();

    /** The panel's entries with the background (154, 155), without password (70), the
        log-outs (152, 153) and timeout home (201). */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    void XupdateUIObjectLuaDriverID(unsigned int driverID) override;
    void XgetAllNamedUIObjects(juce::StringArray& names) const override;

protected:
    const XPanelKind& xkind() const override;
    void xadjustPropertyList(XPropertyDataList& list, bool editable) override;
    /** The panel elements and whatever a Lua driver can drive. */
    bool xholdsChild(const XBaseObject& child) const override;
};

/** The wall controller's panel ("TEVRIN_PANEL", panel file "TevrinPanel.xml"). */
class TevrinPanelContainer : public XControlPanelContainer
{
public:
    TevrinPanelContainer();

protected:
    const XPanelKind& xkind() const override;
    void xadjustPropertyList(XPropertyDataList& list, bool editable) override;
    bool xloadsFromResource() const override { return true; }
};
