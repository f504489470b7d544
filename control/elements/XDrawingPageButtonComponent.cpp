/*
 * Implements the button that leads to a page, its two logout variants and the web browser element.
 * The button keeps label, picture and page name side by side, and its type decides which of them
 * the property list offers and which kind the web entry gets. The logout variants let the button
 * build its property list and then take the page name out. The browser holds an address and a menu
 * flag that governs three navigation flags, and it writes nothing to a web page. An accepted
 * property change ends by reporting the modified state to the parent.
 */
#include "elements/XDrawingPageButtonComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"

const juce::String XDrawingPageButtonComponent::C_pageButtonTypeTag(" BUTTON_TYPE=\"");
const juce::String XDrawingPageButtonComponent::C_pageScreenNameTag(" PAGE_NAME=\"");
const juce::String XDrawingPageButtonComponent::C_pageLabelTag(" NAME=\"");
const juce::String XDrawingPageButtonComponent::C_pageImgNameTag(" IMAGE=\"");
const juce::String XDrawingPageButtonComponent::C_pageImgDataTag(" IMAGE_DATA=\"");
const juce::String XDrawingPageButtonComponent::C_pageImgLocationTag(" SYS=\"");
const juce::String XDrawingWebBrowserComponent::C_WebUrlTag(" WEB_URL=\"");
const juce::String XDrawingWebBrowserComponent::C_WebShowMenuTag(" WEB_MENU=\"");
const juce::String XDrawingWebBrowserComponent::C_WebShowReloadTag(" WEB_RELOAD=\"");
const juce::String XDrawingWebBrowserComponent::C_WebShowBackTag(" WEB_BACK=\"");
const juce::String XDrawingWebBrowserComponent::C_WebShowForwardTag(" WEB_FORWARD=\"");

namespace
{
constexpr auto C_pageNameProperty = static_cast<OrvanePropertyID>(21);
constexpr auto C_labelProperty = static_cast<OrvanePropertyID>(83);
constexpr auto C_imageNameProperty = static_cast<OrvanePropertyID>(84);
constexpr auto C_typeProperty = static_cast<OrvanePropertyID>(85);
constexpr auto C_urlProperty = static_cast<OrvanePropertyID>(147);
constexpr auto C_menuProperty = static_cast<OrvanePropertyID>(148);
constexpr auto C_backProperty = static_cast<OrvanePropertyID>(149);
constexpr auto C_forwardProperty = static_cast<OrvanePropertyID>(150);
constexpr auto C_reloadProperty = static_cast<OrvanePropertyID>(151);
// These numbers are saved in documents as BUTTON_TYPE, so changing them would alter the meaning of
// existing files. The type can also hold another value, and the code below then treats the button
// as neither kind.
constexpr OrvanePageButtonType C_textButton = 1;
constexpr OrvanePageButtonType C_imageButton = 2;
} // namespace

void XDrawingPageButtonComponent::XobjectInitialize()
{
    m_type = C_textButton;
    m_pageName = m_label = {};
    m_picture.XreInitialize();
    // The mask and size defaults follow this call because they build on the mask that the base
    // initialisation leaves.
    XDrawingComponent::XobjectInitialize();
    xsetDrawingDefaults(80, 40, false);
}

void XDrawingPageButtonComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDrawingPageButtonComponent*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone("XDrawingPageButtonComponent");
        return;
    }

    other->m_pageName = m_pageName;
    other->m_label = m_label;
    other->m_picture.m_name = m_picture.m_name;
}

bool XDrawingPageButtonComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    // If the base refuses the element, the button keeps all its present values.
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_type = XCheckedNumber::XreadIntAttribute(*element, "BUTTON_TYPE", C_textButton);
    m_pageName = element->getStringAttribute("PAGE_NAME");
    m_label = element->getStringAttribute("NAME");
    // Read for a text button as well, to match the save, which writes the picture whatever the
    // type.
    m_picture.XloadXMLAttribute(element);
    return true;
}

bool XDrawingPageButtonComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // Label and picture are both saved regardless of the type. A text button therefore keeps its
    // image name across a reload, and switching the type later brings it back.
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && xappendNumber(stream, C_pageButtonTypeTag, m_type) && xappendText(stream, C_pageScreenNameTag, m_pageName)
           && xappendText(stream, C_pageLabelTag, m_label)
           && m_picture.XupdateXMLAttribute(stream, C_pageImgNameTag, C_pageImgDataTag, C_pageImgLocationTag);
}

bool XDrawingPageButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = xeditable(flag1, flag2);
    list.XaddPropertyData(C_typeProperty, editable, juce::var(m_type));
    list.XaddPropertyData(C_pageNameProperty, editable, juce::var(m_pageName));

    // Only the value that fits the type is listed; the other is kept but not shown. With a type
    // that is neither 1 nor 2, just the type and the page name appear.
    if (m_type == C_textButton)
        list.XaddPropertyData(C_labelProperty, editable, juce::var(m_label));
    else if (m_type == C_imageButton)
        list.XaddPropertyData(C_imageNameProperty, editable, juce::var(m_picture.m_name));

    return true;
}

bool XDrawingPageButtonComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Label and image name are accepted whatever the type is, although only one of them is listed
    // at a time.
    if (id == C_pageNameProperty)
        m_pageName = value.toString();
    else if (id == C_labelProperty)
        m_label = value.toString();
    else if (id == C_imageNameProperty)
    {
        // The bytes stay until a load by the new name replaces them.
        m_picture.m_name = value.toString();
        // XhasImageData answers false from here on, so the kept bytes do not pass for the renamed
        // picture.
        m_picture.m_stale = true;
    }
    else if (id == C_typeProperty)
    {
        // Choosing the present type again returns false before any modification is reported. False
        // from this method thus means either an unknown property or no change.
        if (static_cast<int>(value) == m_type)
            return false;

        m_type = static_cast<int>(value);
    }
    else
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

bool XDrawingPageButtonComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                                    XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    // The kind becomes the entry's objType. It is empty for a type other than the two constants,
    // and the entry is still written.
    const juce::String kind = m_type == C_textButton ? "PageButton" : m_type == C_imageButton ? "PageImageButton" : "";
    juce::String fields;

    // Only the image button has this field. It brings its own comma so that objLabel can follow,
    // while the page field comes last and ends without one.
    if (m_type == C_imageButton)
        fields << "image:\"" << XconvertTextToScriptString(m_picture.m_name) << "\", ";

    // The page value is a query value of a link: percent-encoded, so no character of a page
    // name can end the value or the string.
    fields << "objLabel:\"" << XconvertTextToScriptString(XUtility::XconvertLabelStringToWebLabelString(m_label)) << "\", "
           << "page:\"cgi/XLogin.php?PAGE=" << XpercentEncode(XUtility::XconvertStringToWebString(m_pageName)) << ".html\"\n";

    // The ids of the three divs and the entry's objName all derive from this ID, which ties the
    // entry to its markup: component 12 gives X_12, X_12_Obj, X_12_Name and X_12_Action.
    const juce::String id(static_cast<int>(XgetComponentID()));
    return xgenerateWebEntry(page, list, map, pageIndex, counter, kind, fields, "Page Button",
                             "   <div class=\"XButtonObject\" id=\"X_" + id + "_Obj\" >\n   <div class=\"XButtonName\" id=\"X_" + id
                                 + "_Name\"></div>\n   <div class=\"XButtonAction\" id=\"X_" + id
                                 + "_Action\"></div>\n   </div>\n");
}

bool XDrawingPageLogoutButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDrawingPageButtonComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // The list must be complete before the entry can be taken out. Just the property goes;
    // m_pageName itself is not touched.
    list.XremovePropertyData(C_pageNameProperty);
    return true;
}

bool XDrawingPanelLogoutButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    // Calls the page button directly and not the other logout class, so a change to one logout
    // button's list does not reach the other.
    if (! XDrawingPageButtonComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XremovePropertyData(C_pageNameProperty);
    return true;
}

// ---- web browser ----------------------------------------------------------------------------------

void XDrawingWebBrowserComponent::XobjectInitialize()
{
    m_url = {};
    // Everything starts off, which agrees with the rule applied on updates that no navigation flag
    // is on without the menu.
    m_menu = m_reload = m_back = m_forward = false;
    XDrawingComponent::XobjectInitialize();
    xsetDrawingDefaults(300, 200, false);
}

void XDrawingWebBrowserComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDrawingWebBrowserComponent*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone("XDrawingWebBrowserComponent");
        return;
    }

    other->m_url = m_url;
}

bool XDrawingWebBrowserComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_url = element->getStringAttribute("WEB_URL");
    // The flags are taken as stored: a document without WEB_MENU can still switch on WEB_BACK. The
    // property list hides such a combination by its own test of the menu flag.
    m_menu = xreadFlag(element, "WEB_MENU");
    m_reload = xreadFlag(element, "WEB_RELOAD");
    m_back = xreadFlag(element, "WEB_BACK");
    m_forward = xreadFlag(element, "WEB_FORWARD");
    return true;
}

bool XDrawingWebBrowserComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // Flags that are off leave no attribute. With only menu and back on, the element gets WEB_MENU
    // and WEB_BACK, and loading reads the two missing ones as false.
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendText(stream, C_WebUrlTag, m_url)
           && xappendFlag(stream, C_WebShowMenuTag, m_menu) && xappendFlag(stream, C_WebShowReloadTag, m_reload)
           && xappendFlag(stream, C_WebShowBackTag, m_back) && xappendFlag(stream, C_WebShowForwardTag, m_forward);
}

bool XDrawingWebBrowserComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = xeditable(flag1, flag2);
    list.XaddPropertyData(C_urlProperty, editable, juce::var(m_url));
    list.XaddPropertyData(C_menuProperty, editable, juce::var(m_menu));
    // Without the menu the three buttons are listed as off and read-only, whatever the members
    // hold. If m_menu is false and m_back true, the list gets false while m_back stays true.
    list.XaddPropertyData(C_reloadProperty, m_menu && editable, juce::var(m_menu && m_reload));
    list.XaddPropertyData(C_backProperty, m_menu && editable, juce::var(m_menu && m_back));
    list.XaddPropertyData(C_forwardProperty, m_menu && editable, juce::var(m_menu && m_forward));
    return true;
}

bool XDrawingWebBrowserComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Tells whether the flag really changed, so that setting the value it already has ends in
    // false and reports no modification.
    const auto change = [&value](bool& flag) {
        const bool wanted = static_cast<bool>(value);

        if (wanted == flag)
            return false;

        flag = wanted;
        return true;
    };

    // Lets the three navigation flags share one branch. The pointer is null for every other
    // property, including address and menu, which are tested first; the last branch checks for
    // null before it uses the pointer.
    bool* button = id == C_backProperty ? &m_back : id == C_forwardProperty ? &m_forward : id == C_reloadProperty ? &m_reload : nullptr;

    if (id == C_urlProperty)
        m_url = value.toString();
    else if (id == C_menuProperty)
    {
        if (! change(m_menu))
            return false;

        // Switching the menu off clears the three flags in the members too, so switching it on
        // again brings back a menu with all three off.
        if (! m_menu)
            m_reload = m_back = m_forward = false;
    }
    else if (button == nullptr || ! change(*button))
        return false;

    // Reached after a flag has changed, and after an address update even if the text is the same,
    // since addresses are not compared.
    XpropagateParentModifiedState(true);
    return true;
}

bool XDrawingWebBrowserComponent::XgenerateWebFiles(juce::FileOutputStream*, juce::FileOutputStream*,
                                                    XWebParameterPageMap&, int&, int&)
{
    // No entry is written and the counter does not move, so the next element takes the number this
    // one would have had. True lets the export go on.
    return true;
}
