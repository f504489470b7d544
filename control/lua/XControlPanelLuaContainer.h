#pragma once
// A page of a Lua driver document (object 130027, element "LUA_PANEL"): the driver's user
// interface, whose control elements address the driver's named UI objects. It is a control
// panel document with the panel's own attributes (password and log-out settings, background
// colour and image), written between "\n<LUA_PANEL" and "\n</LUA_PANEL>" around the component
// attributes and its "COMPONENT" children, and it has no panel file of its own.
//
// The page lies below the panel elements, so it reaches them only through XLuaDriverUIObject,
// which a control element implements when it can be driven by a Lua driver.
#include "model/XUndoableContainer.h"

#include <juce_core/juce_core.h>

/** A control element as a Lua driver page sees it. */
class XLuaDriverUIObject
{
public:
    virtual ~XLuaDriverUIObject() = default;
    /** Binds the element to the driver, when its first parameter is one of a described protocol. */
    virtual void XupdateUIObjectLuaDriverID(unsigned int driverID) = 0;
    /** The name of the driver's UI object the element addresses (its first parameter's key
        attribute 0); false when it is not driven by a Lua driver or has no such name. */
    virtual bool XgetLuaDriverUIObjectName(juce::String& name) const = 0;
};

class XControlPanelLuaContainer : public XUndoableContainer
{
public:
    static constexpr const char* C_elementName = "LUA_PANEL";
    static constexpr unsigned int C_pasteMask = 0x80;
    static constexpr int C_treeType = 6;
    static constexpr int C_defaultTimeoutTime = 120;
    static const juce::String C_allowedXMLNode;    // "COMPONENT"
    static const juce::String C_allowSizeNames[10];
    static const int C_allowWidthList[10];
    static const int C_allowHeightList[10];
    static const juce::String C_passwordTag;       // " PASSWORD=\""
    static const juce::String C_autoLogoutTag;     // " AUTO_LOGOUT=\""
    static const juce::String C_timeoutLogoutTag;  // " TIMEOUT_LOGOUT=\""
    static const juce::String C_timeoutTimeTag;    // " TIMEOUT_TIME=\""
    static const juce::String C_timeoutHomeTag;    // " TIMEOUT_HOME=\""
    static const juce::String C_bgColorTag;        // " BG_COLOR=\""
    static const juce::String C_imgNameTag;        // " BG_IMAGE=\""
    static const juce::String C_imgDataTag;        // " BG_IMAGE_DATA=\""
    static const juce::String C_imgLocationTag;    // " SYS=\""

    XControlPanelLuaContainer();
    ~XControlPanelLuaContainer() override = default;

    /** Transparent black, no background image, the image counted as the system's. */
    void XobjectInitialize() override;
    /** The page's password, log-out and background settings go with the copy. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<LUA_PANEL", the attributes, ">", the children, "\n</LUA_PANEL>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XallowComponentPaste(unsigned int mask) override { return (mask & C_pasteMask) != 0; }
    /** The page's entries: timeout time (209) while it applies, background colour (154) and
        picture name (155). Password and log-out are the driver's business, not the page's. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** Password and log-out edits keep their rules (no log-out without a password, a timeout
        below 1 is 120); "DEFAULT" is the empty colour; a new picture name makes the old bytes
        stale, an empty one drops them. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    /** Every element of the page that can be driven by a Lua driver addresses this one. */
    void XupdateUIObjectLuaDriverID(unsigned int driverID);
    /** Inserts the names of the page's named UI objects into names, each once, in ascending
        order among those already there (which are not sorted again). */
    void XgetAllNamedUIObjects(juce::StringArray& names) const;

    bool XhasPanelPassword() const { return m_password.isNotEmpty(); }
    const juce::String& XgetPanelPassword() const { return m_password; }
    const juce::String& XgetBackgroundColorName() const { return m_backgroundColour; }
    const juce::String& XgetBackgroundImageName() const { return m_imageName; }
    /** Data that is stale (its name changed since it was loaded) counts as absent. */
    bool XhasBackgroundImageData() const { return m_imageData.getSize() > 0 && ! m_imageDataStale; }
    const juce::MemoryBlock& XgetBackgroundImageData() const { return m_imageData; }
    bool XisSystemImage() const { return m_systemImage; }
    bool XisAutoLogout() const { return m_autoLogout; }
    bool XisTimeoutLogout() const { return m_timeoutLogout; }
    bool XisTimeoutHome() const { return m_timeoutHome; }
    int XgetTimeoutTime() const { return m_timeoutTime; }

protected:
    /** The elements a page shows (those a driver drives, and drawings): what it writes as
        "COMPONENT" and reads back. */
    bool xholdsChild(const XBaseObject& child) const override;

private:
    juce::String m_backgroundColour;
    juce::MemoryBlock m_imageData;
    juce::String m_imageName;
    bool m_systemImage = true;
    bool m_imageDataStale = false;
    juce::String m_password;
    bool m_autoLogout = false;
    bool m_timeoutLogout = false;
    bool m_timeoutHome = false;
    int m_timeoutTime = C_defaultTimeoutTime;
};
