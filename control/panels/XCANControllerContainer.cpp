#include "panels/XCANControllerContainer.h"

#include "foundation/XCheckedNumber.h"
#include "model/XObjectFactory.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

#include <memory>

const juce::String XControlPanelCANContainer::C_canBusIDTag(" BUS_ID=\"");
const juce::String XControlPanelCANContainer::C_panelResourceTag(" RESOURCE=\"");
const juce::String XCANControllerContainer::C_allowedXMLNode[1] = { "CAN_PANEL" };

namespace
{
const XPanelKind C_canPanel { "XControlPanelCANContainer", "CAN_PANEL", "CANPanel.xml", 14, 0x20 };
constexpr auto C_propPassword = static_cast<OrvanePropertyID>(70);
constexpr OrvaneObjectID C_panelEditorID = 220019;
constexpr auto C_panelEditorPanel = static_cast<OrvaneEditingPanelType>(1);
} // namespace

const XPanelKind& XControlPanelCANContainer::xkind() const
{
    return C_canPanel;
}

void XControlPanelCANContainer::xadjustPropertyList(XPropertyDataList& list, bool)
{
    // A CAN panel has no log-in of its own.
    list.XremovePropertyData(C_propPassword);
}

bool XControlPanelCANContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlPanelContainer::XloadXMLAttribute(element))
        return false;

    m_busID = static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(*element, "BUS_ID", 0));
    m_resourceName = element->getStringAttribute("RESOURCE");
    return true;
}

bool XControlPanelCANContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The template's name is written escaped like every other text, or a name with '&', '<' or
    // '"' would leave a panel file that no longer loads.
    return XControlPanelContainer::XupdateXMLAttribute(stream, flag2, flag3) && xappendNumber(stream, C_canBusIDTag, m_busID)
           && xappendTagged(stream, C_panelResourceTag, XXMLUtility::XconvertTextForXML(m_resourceName));
}

void XControlPanelCANContainer::XobjectClone(XBaseObject* target, bool flag)
{
    XControlPanelContainer::XobjectClone(target, flag);

    // A panel copied with its controller keeps its place on the bus and its template.

    if (auto* other = dynamic_cast<XControlPanelCANContainer*>(target))
    {
        other->m_busID = m_busID;
        other->m_resourceName = m_resourceName;
        other->m_canIDName = m_canIDName;
    }
}

void XControlPanelCANContainer::XgenerateCANIDName()
{
    m_canIDName = " (ID:" + juce::String(static_cast<int>(m_busID)) + ")";
}

void XControlPanelCANContainer::XsetCANBusID(unsigned char busID)
{
    m_busID = busID;
    XgenerateCANIDName();
    XsetName(XgetComponentName().replace(m_canIDName, "") + m_canIDName);
}

XCANControllerContainer::XCANControllerContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

bool XCANControllerContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<CAN_CONTROLLER") && XNamedContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</CAN_CONTROLLER>");
}

void XCANControllerContainer::XobjectClone(XBaseObject* target, bool flag)
{
    XNamedContainer::XobjectClone(target, flag);

    // The platform DSP device clones its controller with this call alone (for its undo copies
    // too): the panels go with it, or the copy would stand without them.
    if (auto* other = dynamic_cast<XCANControllerContainer*>(target); other != nullptr && other->XgetNumberOfChild() == 0)
        XBaseContainer::XcontainerClone(other);
}

bool XCANControllerContainer::XcreateDefaultChild()
{
    XLogger::Xlog(XLOG_ERROR, "XCANControllerContainer::XcreateDefaultChild: CAN Controller does not support create default child");
    return false;
}

bool XCANControllerContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = C_panelEditorPanel;
    for (auto* child : XgetAllChildrenArray())
        if (dynamic_cast<XControlPanelCANContainer*>(child) != nullptr)
            if (auto* editor = XBaseObject::XcreateObject(C_panelEditorID, object, child))
                editors.add(editor);
    return true;
}

bool XCANControllerContainer::XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child)
{
    if (dynamic_cast<XControlPanelCANContainer*>(child) == nullptr || ! XgetAllChildrenArray().contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XCANControllerContainer->XcreateObjectEditorForChild: Child not found!");
        return false;
    }
    const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_panelEditorID, object, child));
    return editor != nullptr;
}

bool XCANControllerContainer::XcheckAvailableCANBusID(unsigned char busID) const
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* panel = dynamic_cast<XControlPanelCANContainer*>(child); panel != nullptr && panel->XgetCANBusID() == busID)
            return false;

    return true;
}

unsigned char XCANControllerContainer::XgetNextAvailableCANBusID() const
{
    for (unsigned char busID = 0; busID <= C_maxBusID; ++busID)
        if (XcheckAvailableCANBusID(busID))
            return busID;

    return C_noBusID;
}

XBaseObject* XCANControllerContainer::XcreateSpecificChild(const juce::String& resourceName, const juce::String& name, unsigned char busID)
{
    std::unique_ptr<XBaseObject> made;
    XControlPanelCANContainer* panel = nullptr;

    if (busID <= C_maxBusID)
    {
        made.reset(XBaseObject::XcreateObject(130024, this, nullptr));
        panel = dynamic_cast<XControlPanelCANContainer*>(made.get());
    }

    if (panel == nullptr || ! panel->XloadContainerXMLFromResource(resourceName.toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, "XCANControllerContainer::XcreateSpecificChild: Error creating child web panel :" + resourceName + " ID :"
                                      + juce::String(static_cast<int>(busID)));
        return nullptr;
    }

    panel->XsetName(name);
    panel->XsetCANBusID(busID);
    panel->XsetPanelResourceName(resourceName);
    made.release();
    XaddChild(panel);
    return panel;
}
