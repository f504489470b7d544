#pragma once
// The page button of web control pages: a text (type 1) or image (type 2) button whose entry
// links to another page through the login script, "cgi/XLogin.php?PAGE=<page file>.html".
// Its picture is carried as the image element's is. The page and panel logout buttons are page
// buttons whose page cannot be edited. The web browser element shows a web address inside a
// panel, with an optional menu of reload, back and forward buttons; it has no entry of its
// own on a web control page.
#include "elements/XDrawingComponent.h"

using OrvanePageButtonType = int;

class XDrawingPageButtonComponent : public XDrawingComponent
{
public:
    static const juce::String C_pageButtonTypeTag;  // " BUTTON_TYPE=\""
    static const juce::String C_pageScreenNameTag;  // " PAGE_NAME=\""
    static const juce::String C_pageLabelTag;       // " NAME=\""
    static const juce::String C_pageImgNameTag;     // " IMAGE=\""
    static const juce::String C_pageImgDataTag;     // " IMAGE_DATA=\""
    static const juce::String C_pageImgLocationTag; // " SYS=\""

    void XobjectInitialize() override;
    /** Page name, label and image name only; into any of the three page-button classes. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** 85 type, 21 page name; then 83 label (type 1) or 84 image name (type 2). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;

    OrvanePageButtonType XgetPageButtonType() const { return m_type; }
    void XsetPageButtonType(OrvanePageButtonType type) { m_type = type; }
    const juce::String& XgetPageName() const { return m_pageName; }
    void XsetPageName(const juce::String& name) { m_pageName = name; }
    const juce::String& XgetLabelName() const { return m_label; }
    void XsetLabelName(const juce::String& label) { m_label = label; }
    const juce::String& XgetImageName() const { return m_picture.m_name; }
    void XsetImageName(const juce::String& name) { m_picture.m_name = name; }
    juce::MemoryBlock* XgetImageDataPtr() { return &m_picture.m_data; }
    bool XhasImageData() const { return m_picture.XhasImageData(); }
    bool XisImageStored() const { return m_picture.m_stored; }
    bool XloadImageDataFromImageName(juce::String& message) { return m_picture.XloadImageDataFromImageName(message); }
    bool XloadImageDataFromFile(const juce::String& path, juce::String& message)
    {
        return m_picture.XloadImageDataFromFile(path, message);
    }
    bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
    {
        return m_picture.XgenerateImageList(list, status, message);
    }

private:
    OrvanePageButtonType m_type = 1;
    juce::String m_pageName;
    juce::String m_label;
    XDrawingPicture m_picture;
};

/** The page button's property list without the page name (21). */
class XDrawingPageLogoutButtonComponent : public XDrawingPageButtonComponent
{
public:
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
};

class XDrawingPanelLogoutButtonComponent : public XDrawingPageButtonComponent
{
public:
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
};

class XDrawingWebBrowserComponent : public XDrawingComponent
{
public:
    static const juce::String C_WebUrlTag;         // " WEB_URL=\""
    static const juce::String C_WebShowMenuTag;    // " WEB_MENU=\""
    static const juce::String C_WebShowReloadTag;  // " WEB_RELOAD=\""
    static const juce::String C_WebShowBackTag;    // " WEB_BACK=\""
    static const juce::String C_WebShowForwardTag; // " WEB_FORWARD=\""

    void XobjectInitialize() override;
    /** The address only. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** 147 address, 148 menu; 151 reload, 149 back, 150 forward (false and read-only without
        the menu). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** A flag set to its current value changes nothing (false); the menu switched off clears
        the three buttons. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** Web control pages have no form for it: it writes nothing, leaves the counter and lets
        the page go on. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;

    const juce::String& XgetWebURL() const { return m_url; }
    void XsetWebURL(const juce::String& url) { m_url = url; }
    bool XisShowMenu() const { return m_menu; }
    void XsetShowMenu(bool show) { m_menu = show; }
    bool XisShowReload() const { return m_reload; }
    void XsetShowReload(bool show) { m_reload = show; }
    bool XisShowBack() const { return m_back; }
    void XsetShowBack(bool show) { m_back = show; }
    bool XisShowForward() const { return m_forward; }
    void XsetShowForward(bool show) { m_forward = show; }

private:
    juce::String m_url;
    bool m_menu = false;
    bool m_reload = false;
    bool m_back = false;
    bool m_forward = false;
};
