#include "lua/XControlPanelLuaContainer.h"

#include "model/XDragableComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

const juce::String XControlPanelLuaContainer::C_allowedXMLNode("COMPONENT");
const juce::String XControlPanelLuaContainer::C_allowSizeNames[10] = {
    "Lorrin50 Landscape", "Lorrin80 Landscape", "Lorrin50 Portrait", "Lorrin80 Portrait", "360 x 640",
    "800 x 480",          "1024 x 620",         "1024 x 768",        "1920 x 1080",       "1366 x 768"
};
const int XControlPanelLuaContainer::C_allowWidthList[10] = { 656, 963, 369, 601, 360, 800, 1024, 1024, 1920, 1366 };
const int XControlPanelLuaContainer::C_allowHeightList[10] = { 369, 601, 656, 963, 640, 480, 620, 768, 1080, 768 };
const juce::String XControlPanelLuaContainer::C_passwordTag(" PASSWORD=\"");
const juce::String XControlPanelLuaContainer::C_autoLogoutTag(" AUTO_LOGOUT=\"");
const juce::String XControlPanelLuaContainer::C_timeoutLogoutTag(" TIMEOUT_LOGOUT=\"");
const juce::String XControlPanelLuaContainer::C_timeoutTimeTag(" TIMEOUT_TIME=\"");
const juce::String XControlPanelLuaContainer::C_timeoutHomeTag(" TIMEOUT_HOME=\"");
const juce::String XControlPanelLuaContainer::C_bgColorTag(" BG_COLOR=\"");
const juce::String XControlPanelLuaContainer::C_imgNameTag(" BG_IMAGE=\"");
const juce::String XControlPanelLuaContainer::C_imgDataTag(" BG_IMAGE_DATA=\"");
const juce::String XControlPanelLuaContainer::C_imgLocationTag(" SYS=\"");

XControlPanelLuaContainer::XControlPanelLuaContainer()
{
    xsetAllowedChildElementNames(&C_allowedXMLNode, 1);
    XoverrideComponentTreeType(static_cast<OrvaneSelectionPanelTreeItems>(C_treeType));
    xsetAllowedSizes(10, C_allowSizeNames, C_allowWidthList, C_allowHeightList);
    xstoreContainerSize(C_allowWidthList[0], C_allowHeightList[0]);
}

void XControlPanelLuaContainer::XobjectInitialize()
{
    m_backgroundColour = C_transparentBlackName;
    m_imageName = juce::String();
    m_systemImage = true;
    m_imageDataStale = false;
    XUndoableContainer::XobjectInitialize();
}

void XControlPanelLuaContainer::XobjectClone(XBaseObject* target, bool flag)
{
    XUndoableContainer::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlPanelLuaContainer*>(target);
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlPanelContainer::XobjectClone: Invalid object type!");
        return;
    }
    other->m_password = m_password;
    other->m_autoLogout = m_autoLogout;
    other->m_timeoutLogout = m_timeoutLogout;
    other->m_timeoutHome = m_timeoutHome;
    other->m_timeoutTime = m_timeoutTime;
    other->m_backgroundColour = m_backgroundColour;
    other->m_imageData = m_imageData;
    other->m_imageName = m_imageName;
    other->m_systemImage = m_systemImage;
    other->m_imageDataStale = m_imageDataStale;
}

bool XControlPanelLuaContainer::xholdsChild(const XBaseObject& child) const
{
    return dynamic_cast<const XLuaDriverUIObject*>(&child) != nullptr || dynamic_cast<const XDragableComponent*>(&child) != nullptr;
}

bool XControlPanelLuaContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XUndoableContainer::XloadXMLAttribute(element))
        return false;

    const auto flag = [element](const char* name) { return element->getStringAttribute(name) == XXMLUtility::C_strue; };
    m_password = element->getStringAttribute("PASSWORD");
    m_autoLogout = flag("AUTO_LOGOUT");
    m_timeoutLogout = flag("TIMEOUT_LOGOUT");
    m_timeoutHome = flag("TIMEOUT_HOME");
    m_timeoutTime = element->getIntAttribute("TIMEOUT_TIME", C_defaultTimeoutTime);
    m_backgroundColour = element->getStringAttribute("BG_COLOR", C_transparentBlackName);
    m_imageName = element->getStringAttribute("BG_IMAGE");
    const juce::String data = element->getStringAttribute("BG_IMAGE_DATA");
    // A damaged text leaves the data the page had.
    if (data.isNotEmpty())
        XUtility::XdecodeBase64MemoryBlock(data, XUtility::C_maxPictureSize, m_imageData);
    m_systemImage = flag("SYS");
    // Log-out needs a password to log in with again.
    if (m_password.isEmpty())
    {
        m_autoLogout = false;
        m_timeoutLogout = false;
    }
    return true;
}

bool XControlPanelLuaContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + juce::String(C_elementName))
           && XUndoableContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + juce::String(C_elementName) + ">");
}

bool XControlPanelLuaContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XUndoableContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const auto text = [](const juce::String& value) { return XXMLUtility::XconvertTextForXML(value); };
    const bool password = m_password.isNotEmpty();
    // Every free text is escaped, the colour name too: a name with a quote would otherwise end
    // the attribute and the page would not load again.
    const struct
    {
        bool written;
        const juce::String& tag;
        juce::String value;
    } attributes[] = {
        { password, C_passwordTag, text(m_password) },
        { password && m_autoLogout, C_autoLogoutTag, XXMLUtility::C_strue },
        { password && m_timeoutLogout, C_timeoutLogoutTag, XXMLUtility::C_strue },
        { m_timeoutHome, C_timeoutHomeTag, XXMLUtility::C_strue },
        { m_timeoutTime != C_defaultTimeoutTime, C_timeoutTimeTag, juce::String(m_timeoutTime) },
        { m_backgroundColour.isNotEmpty(), C_bgColorTag, text(m_backgroundColour) },
        { m_imageName.isNotEmpty(), C_imgNameTag, text(m_imageName) },
        // Data without a name could never be loaded again; a built-in image is found by its name.
        { m_imageName.isNotEmpty() && ! XUtility::XisInternalResource(m_imageName) && m_imageData.getSize() > 0,
          C_imgDataTag, m_imageData.toBase64Encoding() },
        { m_systemImage, C_imgLocationTag, XXMLUtility::C_strue },
    };
    for (const auto& attribute : attributes)
        if (attribute.written && ! XXMLUtility::XappendText(stream, attribute.tag + attribute.value + C_endQuote))
            return false;
    return true;
}

void XControlPanelLuaContainer::XupdateUIObjectLuaDriverID(unsigned int driverID)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* element = dynamic_cast<XLuaDriverUIObject*>(child))
            element->XupdateUIObjectLuaDriverID(driverID);
}

void XControlPanelLuaContainer::XgetAllNamedUIObjects(juce::StringArray& names) const
{
    for (auto* child : XgetAllChildrenArray())
    {
        const auto* element = dynamic_cast<const XLuaDriverUIObject*>(child);
        juce::String name;
        if (element != nullptr && element->XgetLuaDriverUIObjectName(name) && ! names.contains(name))
            names.strings.addUsingDefaultSort(name);
    }
}

bool XControlPanelLuaContainer::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XUndoableContainer::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // A page is edited as a page: its name, place and colours are not offered here.
    for (int id : { 0, 1, 3, 4, 5, 6, 7, 8, 9, 22 })
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));

    const bool editable = flag1 && flag2 && XisEditable();
    if ((m_password.isNotEmpty() && m_timeoutLogout) || m_timeoutHome)
        list.XaddPropertyData(static_cast<OrvanePropertyID>(209), editable, juce::var(m_timeoutTime));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(154), editable, juce::var(m_backgroundColour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(155), editable, juce::var(m_imageName));
    return true;
}

bool XControlPanelLuaContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XUndoableContainer::XupdatePropertyAttributes(id, value))
        return true;

    switch (static_cast<int>(id))
    {
        case 70:
            m_password = value.toString();
            if (m_password.isEmpty())
                m_autoLogout = m_timeoutLogout = false;
            break;
        case 152: m_autoLogout = static_cast<bool>(value); break;
        case 153: m_timeoutLogout = static_cast<bool>(value); break;
        case 201: m_timeoutHome = static_cast<bool>(value); break;
        case 209:
            m_timeoutTime = XCheckedNumber::XsaturatedInt(static_cast<double>(value));
            if (m_timeoutTime < 1)
                m_timeoutTime = C_defaultTimeoutTime;
            break;
        case 154:
            m_backgroundColour = value.toString() == XUtility::C_defaultColourName ? juce::String() : value.toString();
            break;
        case 155:
            m_imageName = value.toString();
            m_imageDataStale = m_imageName.isNotEmpty();
            if (m_imageName.isEmpty())
                m_imageData.reset();
            break;
        default: return false;
    }

    if (id == 154 || id == 155)
        xaddedListeners().call([this](XContainerListener& listener) { listener.XcontainerBackgroundChangedHandler(m_backgroundColour, m_imageName); });
    XpropagateParentModifiedState(true);
    return true;
}
