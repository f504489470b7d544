#include "panels/XControlPanelContainer.h"

#include "elements/XControlBaseComponent.h"
#include "elements/XControlButtonComponent.h"
#include "elements/XControlMiniControlComponent.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingPageButtonComponent.h"
#include "elements/XImageData.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "lua/XLuaDriverContainer.h"
#include "model/XMessageCollector.h"
#include "model/XObjectFactory.h"

#include "foundation/BinaryData.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XPropertyData.h"

const juce::String XControlPanelContainer::C_allowedXMLNode[1] = { "COMPONENT" };
const juce::String XControlPanelContainer::C_allowSizeNames[3] = { "800 x 600", "1000 x 750", "1200 x 900" };
const int XControlPanelContainer::C_allowWidthList[3] = { 800, 1000, 1200 };
const int XControlPanelContainer::C_allowHeightList[3] = { 600, 750, 900 };
const juce::String XControlPanelContainer::C_passwordTag(" PASSWORD=\"");
const juce::String XControlPanelContainer::C_autoLogoutTag(" AUTO_LOGOUT=\"");
const juce::String XControlPanelContainer::C_timeoutLogoutTag(" TIMEOUT_LOGOUT=\"");
const juce::String XControlPanelContainer::C_timeoutTimeTag(" TIMEOUT_TIME=\"");
const juce::String XControlPanelContainer::C_timeoutHomeTag(" TIMEOUT_HOME=\"");
const juce::String XControlPanelContainer::C_bgColorTag(" BG_COLOR=\"");
const juce::String XControlPanelContainer::C_imgNameTag(" BG_IMAGE=\"");
const juce::String XControlPanelContainer::C_imgDataTag(" BG_IMAGE_DATA=\"");
const juce::String XControlPanelContainer::C_imgLocationTag(" SYS=\"");

const juce::String XControlPanelTouchContainer::C_allowSizeNames[1] = { "800 x 430" };
const int XControlPanelTouchContainer::C_allowWidthList[1] = { 800 };
const int XControlPanelTouchContainer::C_allowHeightList[1] = { 430 };

// The screen-size lists of the platform and Lua panels differ only in their first and third entries.
#define DRAVIK_PANEL_SIZE_NAMES                                                                                      \
    { "Lorrin50 Landscape", "Lorrin80 Landscape", "Lorrin50 Portrait", "Lorrin80 Portrait", "360 x 640", "800 x 480", \
      "1024 x 620",         "1024 x 768",         "1920 x 1080",       "1366 x 768" }
const juce::String XDravikControlPanelContainer::C_allowSizeNames[10] = DRAVIK_PANEL_SIZE_NAMES;
const int XDravikControlPanelContainer::C_allowWidthList[10] = { 699, 963, 395, 601, 360, 800, 1024, 1024, 1920, 1366 };
const int XDravikControlPanelContainer::C_allowHeightList[10] = { 395, 601, 699, 963, 640, 480, 620, 768, 1080, 768 };
const juce::String XControlPanelLuaContainer::C_allowSizeNames[10] = DRAVIK_PANEL_SIZE_NAMES;
const int XControlPanelLuaContainer::C_allowWidthList[10] = { 656, 963, 369, 601, 360, 800, 1024, 1024, 1920, 1366 };
const int XControlPanelLuaContainer::C_allowHeightList[10] = { 369, 601, 656, 963, 640, 480, 620, 768, 1080, 768 };
#undef DRAVIK_PANEL_SIZE_NAMES

namespace
{
const XPanelKind C_basePanel { "XControlPanelContainer", "CONTROL_PANEL", "", 0, 0 };
const XPanelKind C_pcPanel { "XControlPanelPCContainer", "PC_PANEL", "Panel.xml", 3, 0x10 };
const XPanelKind C_miniPanel { "XControlPanelMiniContainer", "MINI_PANEL", "MiniPanel.xml", 6, 0x20 };
const XPanelKind C_touchPanel { "XControlPanelTouchContainer", "TOUCH_PANEL", "Panel.xml", 3, 0x08 };
const XPanelKind C_webPanel { "XControlPanelWebContainer", "WEB_PANEL", "", 0, 0x40 };
const XPanelKind C_dravikPanel { "XDravikControlPanelContainer", "DRAVIK_PANEL", "Panel.xml", 3, 0x80 };
const XPanelKind C_luaPanel { "XControlPanelLuaContainer", "LUA_PANEL", "", 0, 0x80 };
const XPanelKind C_tevrinPanel { "TevrinPanelContainer", "TEVRIN_PANEL", "TevrinPanel.xml", 3, 0x200 };

constexpr auto C_invalidFileText = static_cast<XLiteralID>(2);
constexpr auto C_internalErrorText = static_cast<XLiteralID>(71);
constexpr auto C_miniItemErrorText = static_cast<XLiteralID>(76);

void logLine(const XPanelKind& kind, const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, juce::String(kind.className) + text);
}

/** The first child of the root named as the kind's element, from parsed text. */
const juce::XmlElement* panelElement(const juce::XmlElement* root, const XPanelKind& kind)
{
    return root != nullptr ? root->getChildByName(kind.elementName) : nullptr;
}
} // namespace

// ---- document ---------------------------------------------------------------------------------

XControlPanelContainer::XControlPanelContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    XoverrideComponentTreeType(static_cast<OrvaneSelectionPanelTreeItems>(4));
    xsetAllowedSizes(3, C_allowSizeNames, C_allowWidthList, C_allowHeightList);
    xstoreContainerSize(800, 600);
}

const XPanelKind& XControlPanelContainer::xkind() const
{
    return C_basePanel;
}

void XControlPanelContainer::XobjectInitialize()
{
    m_bgColour = C_transparentBlackName;
    m_imageName = {};
    m_systemImage = true;
    m_imageStale = false;
    XUndoableContainer::XobjectInitialize();
}

void XControlPanelContainer::XobjectClone(XBaseObject* target, bool flag)
{
    XUndoableContainer::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlPanelContainer*>(target);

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
    other->m_bgColour = m_bgColour;
    other->m_imageData = m_imageData;
    other->m_imageName = m_imageName;
    other->m_systemImage = m_systemImage;
    other->m_imageStale = m_imageStale;
}

bool XControlPanelContainer::xholdsChild(const XBaseObject& child) const
{
    return dynamic_cast<const XDragableComponent*>(&child) != nullptr;
}

bool XControlPanelContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XUndoableContainer::XloadXMLAttribute(element))
        return false;

    const auto isTrue = [element](const char* name) { return element->getStringAttribute(name) == XXMLUtility::C_strue; };

    m_password = element->getStringAttribute("PASSWORD");
    m_autoLogout = isTrue("AUTO_LOGOUT");
    m_timeoutLogout = isTrue("TIMEOUT_LOGOUT");
    m_timeoutHome = isTrue("TIMEOUT_HOME");
    m_timeoutTime = XCheckedNumber::XreadIntAttribute(*element, "TIMEOUT_TIME", C_defaultTimeoutTime);
    m_bgColour = element->getStringAttribute("BG_COLOR", C_transparentBlackName);
    m_imageName = element->getStringAttribute("BG_IMAGE");

    const auto data = element->getStringAttribute("BG_IMAGE_DATA");

    if (data.isNotEmpty())
        XUtility::XdecodeBase64MemoryBlock(data, m_imageData);

    m_systemImage = isTrue("SYS");

    // Nobody can log out of a panel without a password.
    if (m_password.isEmpty())
        m_autoLogout = m_timeoutLogout = false;

    return true;
}

bool XControlPanelContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xkind().elementName);

    return XXMLUtility::XappendText(stream, "\n<" + name) && XUndoableContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

bool XControlPanelContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XUndoableContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const bool password = m_password.isNotEmpty();
    const bool embedded = m_imageName.isNotEmpty() && ! XUtility::XisInternalResource(m_imageName) && m_imageData.getSize() > 0;

    return (! password || xappendTagged(stream, C_passwordTag, XXMLUtility::XconvertTextForXML(m_password)))
           && (! (password && m_autoLogout) || xappendTagged(stream, C_autoLogoutTag, XXMLUtility::C_strue))
           && (! (password && m_timeoutLogout) || xappendTagged(stream, C_timeoutLogoutTag, XXMLUtility::C_strue))
           && (! m_timeoutHome || xappendTagged(stream, C_timeoutHomeTag, XXMLUtility::C_strue))
           && (m_timeoutTime == C_defaultTimeoutTime || xappendNumber(stream, C_timeoutTimeTag, m_timeoutTime))
           // The colour is a free text as well: a quote or "&" in it would leave a file that
           // does not load again.
           && (m_bgColour.isEmpty() || xappendTagged(stream, C_bgColorTag, XXMLUtility::XconvertTextForXML(m_bgColour)))
           && (m_imageName.isEmpty() || xappendTagged(stream, C_imgNameTag, XXMLUtility::XconvertTextForXML(m_imageName)))
           && (! embedded || xappendTagged(stream, C_imgDataTag, m_imageData.toBase64Encoding()))
           && (! m_systemImage || xappendTagged(stream, C_imgLocationTag, XXMLUtility::C_strue));
}

namespace
{
constexpr OrvaneObjectID C_controlDisplayID = 215000;
constexpr OrvaneObjectID C_panelEditorID = 220008;
} // namespace

XBaseObject* XControlPanelContainer::XcreateControlDisplay(XBaseObject* parent)
{
    return XBaseObject::XcreateObject(C_controlDisplayID, parent, this);
}

bool XControlPanelContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = OrvaneEditingPanelType_None;
    auto* editor = XBaseObject::XcreateObject(C_panelEditorID, object, this);

    if (editor == nullptr)
        return false;

    editors.add(editor);
    return true;
}

bool XControlPanelContainer::XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child)
{
    if (! XgetAllChildrenArray().contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XControlPanelContainer->XcreateObjectEditorForChild: Child not found!");
        return false;
    }

    // The editor would belong to the designer that asked; none is built here.
    const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_panelEditorID, parent, child));
    return editor != nullptr;
}

// ---- properties -------------------------------------------------------------------------------

namespace
{
constexpr auto C_propPassword = static_cast<OrvanePropertyID>(70);
constexpr auto C_propAutoLogout = static_cast<OrvanePropertyID>(152);
constexpr auto C_propTimeoutLogout = static_cast<OrvanePropertyID>(153);
constexpr auto C_propBackgroundColour = static_cast<OrvanePropertyID>(154);
constexpr auto C_propBackgroundImage = static_cast<OrvanePropertyID>(155);
constexpr auto C_propTimeoutHome = static_cast<OrvanePropertyID>(201);
constexpr auto C_propTimeoutTime = static_cast<OrvanePropertyID>(209);

void removeProperties(XPropertyDataList& list, std::initializer_list<int> ids)
{
    for (int id : ids)
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));
}
} // namespace

bool XControlPanelContainer::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XUndoableContainer::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // A panel is edited as a page: its name, place and colours are not offered here.
    removeProperties(list, { 0, 1, 3, 4, 5, 6, 7, 8, 9, 22 });

    const bool editable = flag1 && flag2 && XisEditable();
    const bool password = m_password.isNotEmpty();
    list.XaddPropertyData(C_propPassword, editable, juce::var(m_password));

    if (password)
    {
        list.XaddPropertyData(C_propAutoLogout, editable, juce::var(m_autoLogout));
        list.XaddPropertyData(C_propTimeoutLogout, editable, juce::var(m_timeoutLogout));
    }

    if ((password && m_timeoutLogout) || m_timeoutHome)
        list.XaddPropertyData(C_propTimeoutTime, editable, juce::var(m_timeoutTime));

    list.XaddPropertyData(C_propTimeoutHome, editable, juce::var(m_timeoutHome));
    xadjustPropertyList(list, editable);
    return true;
}

bool XControlPanelContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XUndoableContainer::XupdatePropertyAttributes(id, value))
        return true;

    switch (static_cast<int>(id))
    {
        case C_propPassword:
            m_password = value.toString();
            if (m_password.isEmpty())
                m_autoLogout = m_timeoutLogout = false;
            break;
        case C_propAutoLogout: m_autoLogout = static_cast<bool>(value); break;
        case C_propTimeoutLogout: m_timeoutLogout = static_cast<bool>(value); break;
        case C_propTimeoutHome: m_timeoutHome = static_cast<bool>(value); break;
        case C_propTimeoutTime:
            m_timeoutTime = XCheckedNumber::XintOf(value);
            if (m_timeoutTime < 1)
                m_timeoutTime = C_defaultTimeoutTime;
            break;
        default: return false;
    }

    XpropagateParentModifiedState(true);
    return true;
}

void XControlPanelContainer::xaddBackgroundProperties(XPropertyDataList& list, bool editable)
{
    list.XaddPropertyData(C_propBackgroundColour, editable, juce::var(m_bgColour));
    list.XaddPropertyData(C_propBackgroundImage, editable, juce::var(m_imageName));
}

bool XControlPanelContainer::xupdateBackgroundProperty(OrvanePropertyID id, juce::var& value)
{
    if (id == C_propBackgroundColour)
        XsetBackgroundColorName(value.toString());
    else if (id == C_propBackgroundImage)
        XsetBackgroundImageName(value.toString());
    else
        return false;

    xaddedListeners().call([this](XContainerListener& listener) { listener.XcontainerBackgroundChangedHandler(m_bgColour, m_imageName); });
    XpropagateParentModifiedState(true);
    return true;
}

void XControlPanelMiniContainer::xadjustPropertyList(XPropertyDataList& list, bool)
{
    removeProperties(list, { C_propPassword });
}

void TevrinPanelContainer::xadjustPropertyList(XPropertyDataList& list, bool)
{
    removeProperties(list, { C_propPassword, C_propAutoLogout, C_propTimeoutLogout });
}

void XDravikControlPanelContainer::xadjustPropertyList(XPropertyDataList& list, bool editable)
{
    xaddBackgroundProperties(list, editable);
}

bool XDravikControlPanelContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    return XControlPanelContainer::XupdatePropertyAttributes(id, value) || xupdateBackgroundProperty(id, value);
}

void XControlPanelLuaContainer::xadjustPropertyList(XPropertyDataList& list, bool editable)
{
    // Password and log-out belong to the driver's device, not to one of its pages.
    xaddBackgroundProperties(list, editable);
    removeProperties(list, { C_propPassword, C_propAutoLogout, C_propTimeoutLogout, C_propTimeoutHome });
}

bool XControlPanelLuaContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    return XControlPanelContainer::XupdatePropertyAttributes(id, value) || xupdateBackgroundProperty(id, value);
}

void XControlPanelContainer::XsetBackgroundColorName(const juce::String& name)
{
    m_bgColour = name == XUtility::C_defaultColourName ? juce::String() : name;
}

void XControlPanelContainer::XsetBackgroundImageName(const juce::String& name)
{
    m_imageName = name;

    if (name.isEmpty())
    {
        m_imageData.reset();
        m_imageStale = false;
    }
    else
    {
        m_imageStale = true;
    }
}

// ---- operations over the control elements -------------------------------------------------

template <class Operation>
void XControlPanelContainer::xforEachControl(Operation operation)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* control = dynamic_cast<XControlBaseComponent*>(child))
            operation(*control);
}

bool XControlPanelContainer::XcompilePanel(const XDeviceMaps& maps, OrvaneResultStatus&, juce::String&)
{
    xforEachControl([&maps](XControlBaseComponent& control) { control.XupdateDSPParameterPhysicalDeviceID(maps); });
    return true;
}

void XControlPanelContainer::xelementMaps(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                          XDeviceDSPTypeMap& dspTypes, XDeviceMaps& maps)
{
    for (XDeviceIDMap::Iterator i(deviceIDs); i.next();)
        maps.devices.set(i.getKey(), static_cast<juce::uint64>(i.getValue()));
    for (XDeviceIDMap::Iterator i(dspDeviceIDs); i.next();)
        maps.allDevices.set(i.getKey(), static_cast<juce::uint64>(i.getValue()));
    for (XDeviceGenericParameterMap::Iterator i(parameters); i.next();)
        maps.deviceParameters.set(i.getKey(), i.getValue());
    for (XDeviceDSPTypeMap::Iterator i(dspTypes); i.next();)
        maps.dspTypes.set(i.getKey(), i.getValue());
}

bool XControlPanelContainer::XcompileDevicePanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                 XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                 OrvaneResultStatus& status, juce::String& message)
{
    XDeviceMaps maps;
    xelementMaps(deviceIDs, dspDeviceIDs, parameters, dspTypes, maps);
    return XcompilePanel(maps, status, message);
}

void XControlPanelContainer::XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids)
{
    xforEachControl([&ids](XControlBaseComponent& control) { control.XdetermineGenericProtocol(ids); });
}

void XControlPanelContainer::XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids)
{
    xforEachControl([&ids](XControlBaseComponent& control) { control.XdetermineLuaDriverProtocol(ids); });
}

void XControlPanelContainer::XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids)
{
    xforEachControl([&ids](XControlBaseComponent& control) { control.XdetermineDravikDeviceList(ids); });
}

void XControlPanelContainer::XupdateDravikControlObjectTargetDeviceID(unsigned short permID, juce::int64 deviceID)
{
    xforEachControl([=](XControlBaseComponent& control) { control.XupdateDravikControlObjectTargetDeviceID(permID, deviceID); });
}

void XControlPanelContainer::XupdateUIObjectLuaDriverID(unsigned int driverID)
{
    xforEachControl([driverID](XControlBaseComponent& control) { control.XupdateUIObjectLuaDriverID(driverID); });
}

void XControlPanelContainer::XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& permToDriver)
{
    xforEachControl([&permToDriver](XControlBaseComponent& control) { control.XupdateUIObjectLuaDriverIDFromDeviceID(permToDriver); });
}

void XControlPanelContainer::XdetermineGenericProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                                       juce::Array<XDeviceGenericParameterID*>& deviceParams)
{
    xforEachControl([&](XControlBaseComponent& control) { control.XdetermineGenericProtocol(names, ids, deviceParams); });
}

void XControlPanelContainer::XdetermineLuaDriverProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                                         juce::Array<XDeviceGenericParameterID*>& deviceParams)
{
    xforEachControl([&](XControlBaseComponent& control) { control.XdetermineLuaDriverProtocol(names, ids, deviceParams); });
}

void XControlPanelContainer::XsynchronizeAllChildControlWithRemoteDSPValue()
{
    xforEachControl([](XControlBaseComponent& control) { control.XsynchronizeWithRemoteDSPValue(); });
}

void XControlPanelContainer::XforceUpdateAllChildControlComponent()
{
    xforEachControl([](XControlBaseComponent& control) { control.XforceUpdateDisplayString(); });
}

void XControlPanelContainer::XsynchronizeAll3rdPartyControlWithRemoteDSPValue()
{
    xforEachControl([](XControlBaseComponent& control) {
        if ((control.Xis3rdPartyControl() || control.XisGenericControl()) && control.Xsupport3rdPartyPeriodicRead())
            control.XsynchronizeWithRemoteDSPValue();
    });
}

bool XControlPanelContainer::XisSupportDravikControlElement() const
{
    const auto* owner = dynamic_cast<const XComponent*>(XgetParent());

    if (owner == nullptr)
        return false;

    if (const auto* pellanor = dynamic_cast<const XPellanorDeviceDefinition*>(owner->XgetObjectDefinitionCache()))
        return pellanor->XisSupportDravikControlElement();

    if (const auto* dravik = dynamic_cast<const XDravikDeviceDefinition*>(owner->XgetObjectDefinitionCache()))
        return dravik->XisSupportDravikControlElement();

    return dynamic_cast<const XLuaDriverContainer*>(owner) != nullptr;
}

// ---- background picture -------------------------------------------------------------------

bool XControlPanelContainer::XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
{
    if (list == nullptr)
        return false;

    if (m_imageName.isNotEmpty() && m_imageData.getSize() > 0 && ! m_imageStale)
    {
        m_imageName = list->XsetNextImage(&m_imageData);
        m_systemImage = true;
    }

    // A page of many elements without pictures reports a line for each of them.
    XMessageCollector lines(message);

    for (auto* child : XgetAllChildrenArray())
    {
        bool added = true;

        if (auto* image = dynamic_cast<XDrawingImageComponent*>(child))
            added = image->XgenerateImageList(list, status, lines.Xnext());
        else if (auto* pageButton = dynamic_cast<XDrawingPageButtonComponent*>(child))
            added = pageButton->XgenerateImageList(list, status, lines.Xnext());
        else if (auto* button = dynamic_cast<XControlButtonComponent*>(child))
            added = button->XgenerateImageList(list, status, lines.Xnext());

        if (! added)
            return false;
    }

    return true;
}

bool XControlPanelContainer::XloadBackgroundImageDataFromImageName(juce::String& message)
{
    if (! XImageData::XloadFromImageName(m_imageName, m_imageData, message))
        return false;

    m_imageStale = false;
    return true;
}

bool XControlPanelContainer::XloadBackgroundImageDataFromFile(const juce::String& path, juce::String& message)
{
    return XImageData::XloadFromFile(path, m_imageData, message);
}

// ---- panel files ------------------------------------------------------------------------------

bool XControlPanelContainer::XsavePanelXML(const juce::File& file)
{
    const auto& kind = xkind();

    if (juce::String(kind.fileName).isEmpty())
        return false;

    const juce::File temp(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(juce::String("temp_") + kind.fileName));
    temp.deleteFile();

    if (! temp.create().wasOk() || ! temp.existsAsFile())
    {
        logLine(kind, "::XsavePanelXML: Error creating temp file");
        return false;
    }

    {
        juce::FileOutputStream stream(temp, 32768);

        if (! stream.openedOk())
            return false;

        if (! XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(kind.fileType)))
        {
            logLine(kind, "::XsavePanelXML: Error writing header");
            return false;
        }

        if (! XupdateXML(&stream, false, false, false))
        {
            logLine(kind, "::XsavePanelXML: Error writing panel XML");
            return false;
        }

        if (! XXMLUtility::XwriteXMLFooter(&stream))
        {
            logLine(kind, "::XsavePanelXML: Error writing footer");
            return false;
        }

        // The buffered end, the footer among it, goes out now: a file the disk cut short must
        // not replace the good one.
        if (! XUtility::XflushStreamWhole(stream))
        {
            logLine(kind, "::XsavePanelXML: Error writing footer");
            return false;
        }
    }

    if (! temp.moveFileTo(file))
    {
        logLine(kind, "::XsavePanelXML: Error copying temp file");
        return false;
    }

    XpropagateChildModifiedState(false);
    return true;
}

bool XControlPanelContainer::XloadPanelXML(const juce::File& file)
{
    const auto& kind = xkind();

    if (! file.existsAsFile())
    {
        logLine(kind, "::XloadpanelXML: Panel file does not exists!");
        return false;
    }

    // The checked parse, as every other document load: JUCE's parser alone never returns on
    // some damaged files and over-reads on others, and reads bytes that are not UTF-8 into text
    // that saves to a file that no longer loads.
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(file, error);
    const auto* element = panelElement(root.get(), kind);

    if (element == nullptr)
    {
        logLine(kind, "::XloadPanelXML: Panel Node not found, Invalid XML file!");
        return false;
    }

    return XloadXML(element);
}

bool XControlPanelContainer::XloadPanelXML(const juce::String& path)
{
    juce::String application, version;
    OrvaneOemID oem {};
    juce::String filePath(path);

    if (juce::String(xkind().fileName).isEmpty() || XXMLUtility::XretrieverOrvaneXMLType(filePath, application, version, oem) != xkind().fileType)
    {
        xshowWarningMessage(XLiteral::XgetString(C_invalidFileText));
        return false;
    }

    return XloadPanelXML(juce::File(path));
}

bool XControlPanelContainer::XloadContainerXMLFromResource(const char* name)
{
    if (! xloadsFromResource())
        return XUndoableContainer::XloadContainerXMLFromResource(name);

    const auto& kind = xkind();
    int size = 0;
    const char* bytes = BinaryData::getNamedResource(name, size);
    juce::XmlDocument document(bytes != nullptr ? juce::String::fromUTF8(bytes, size) : juce::String());
    const auto root = document.getDocumentElement();

    if (root == nullptr)
    {
        logLine(kind, "->XloadContainerXMLFromResource: Cannot Parse XML from resource:" + juce::String(name) + " *** Error : "
                          + document.getLastParseError());
        return false;
    }

    const auto* element = panelElement(root.get(), kind);

    if (element == nullptr)
    {
        logLine(kind, "->XloadContainerXMLFromResource: Node NOT found:");
        return false;
    }

    return XloadXML(element);
}

// ---- kinds ------------------------------------------------------------------------------------

const XPanelKind& XControlPanelPCContainer::xkind() const
{
    return C_pcPanel;
}

const XPanelKind& XControlPanelMiniContainer::xkind() const
{
    return C_miniPanel;
}

namespace
{
/** The distinct DSP devices of a map, first seen first, in the map's own iteration order: the
    order in which a control "to all devices" writes its items. */
template <class Map>
juce::Array<juce::uint64> miniDeviceList(const Map& dspDevices)
{
    juce::Array<juce::uint64> devices;
    for (typename Map::Iterator i(dspDevices); i.next();)
        devices.addIfNotAlreadyThere(static_cast<juce::uint64>(i.getValue()));
    return devices;
}

bool compileMiniItems(const juce::Array<XBaseObject*>& children, const XDeviceMaps& maps, const juce::Array<juce::uint64>& devices,
                      XPellanorMiniPanelConfig* image, OrvaneResultStatus& status, juce::String& message)
{
    if (image == nullptr)
    {
        status = OrvaneResultStatus_Error;
        message << XLiteral::XgetString(C_internalErrorText) << "MINI0001\n";
        return false;
    }

    image->XinitMiniPanelConfigBuffer();

    for (auto* child : children)
    {
        auto* control = dynamic_cast<XControlMiniControlComponent*>(child);

        // What does not fit any more is left out: the panel shows its first 240 items.
        if (control == nullptr || image->XcheckMiniPanelBufferFull())
            continue;

        control->XupdateDSPParameterPhysicalDeviceID(maps);

        if (! control->XfillMiniPanelConfigBuffer(devices, image))
        {
            status = OrvaneResultStatus_Error;
            message << XLiteral::XgetString(C_miniItemErrorText) << "\n";
            return false;
        }
    }

    return true;
}
} // namespace

bool XControlPanelMiniContainer::XcompileMiniPanel(const XDeviceMaps& maps, XPellanorMiniPanelConfig* image, OrvaneResultStatus& status,
                                                   juce::String& message)
{
    return compileMiniItems(XgetAllChildrenArray(), maps, miniDeviceList(maps.allDevices), image, status, message);
}

bool XControlPanelMiniContainer::XcompileDeviceMiniPanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                         XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                         XPellanorMiniPanelConfig* image, OrvaneResultStatus& status, juce::String& message)
{
    // The device order comes from the project's own map: a copy of a hash map may chain
    // colliding keys the other way round.
    XDeviceMaps maps;
    xelementMaps(deviceIDs, dspDeviceIDs, parameters, dspTypes, maps);
    return compileMiniItems(XgetAllChildrenArray(), maps, miniDeviceList(dspDeviceIDs), image, status, message);
}

XControlPanelTouchContainer::XControlPanelTouchContainer()
{
    xsetAllowedSizes(1, C_allowSizeNames, C_allowWidthList, C_allowHeightList);
    xstoreContainerSize(800, 430);
}

const XPanelKind& XControlPanelTouchContainer::xkind() const
{
    return C_touchPanel;
}

const XPanelKind& XControlPanelWebContainer::xkind() const
{
    return C_webPanel;
}

XDravikControlPanelContainer::XDravikControlPanelContainer()
{
    xsetAllowedSizes(10, C_allowSizeNames, C_allowWidthList, C_allowHeightList);
    xstoreContainerSize(C_allowWidthList[0], C_allowHeightList[0]);
}

const XPanelKind& XDravikControlPanelContainer::xkind() const
{
    return C_dravikPanel;
}

XControlPanelLuaContainer::XControlPanelLuaContainer()
{
    XoverrideComponentTreeType(static_cast<OrvaneSelectionPanelTreeItems>(6));
    xsetAllowedSizes(10, C_allowSizeNames, C_allowWidthList, C_allowHeightList);
    xstoreContainerSize(C_allowWidthList[0], C_allowHeightList[0]);
}

const XPanelKind& XControlPanelLuaContainer::xkind() const
{
    return C_luaPanel;
}

bool XControlPanelLuaContainer::xholdsChild(const XBaseObject& child) const
{
    return XControlPanelContainer::xholdsChild(child) || dynamic_cast<const XLuaDriverUIObject*>(&child) != nullptr;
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

TevrinPanelContainer::TevrinPanelContainer()
{
    XoverrideComponentTreeType(static_cast<OrvaneSelectionPanelTreeItems>(5));
}

const XPanelKind& TevrinPanelContainer::xkind() const
{
    return C_tevrinPanel;
}
