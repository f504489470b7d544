#include "project/XProjectThirdPartyControlContainer.h"

#include "project/XProjectListNames.h"

#include "foundation/XLiteral.h"
#include "foundation/XXMLUtility.h"

const juce::String XProjectThirdPartyControlContainer::C_allowedXMLNode[1] = { "THIRD_PARTY_CONTROL_OBJECT" }; // the child element's name, spelt out: another file's static may not be built yet
const juce::String XProjectThirdPartyControlContainer::C_elementName("THIRD_PARTY_CONTROL");

namespace
{
constexpr auto C_editorPanel = static_cast<OrvaneEditingPanelType>(0);
constexpr OrvaneObjectID C_editorID = 220014;
constexpr unsigned char C_unsupportedModuleType = 1;
constexpr auto C_unsupportedText = static_cast<XLiteralID>(270);
constexpr auto C_existsText = static_cast<XLiteralID>(271);
constexpr auto C_notDeletedText = static_cast<XLiteralID>(272);
constexpr auto C_nameUsedText = static_cast<XLiteralID>(275);
} // namespace

int X3rdPartyDeviceComparator::compareElements(XProjectThirdPartyControlComponent* first, XProjectThirdPartyControlComponent* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    const unsigned short a = first->XgetParameterIDObject()->XgetDeviceProjectPermID();
    const unsigned short b = second->XgetParameterIDObject()->XgetDeviceProjectPermID();
    return a < b ? -1 : (a > b ? 1 : 0);
}

int X3rdPartyNameComparator::compareElements(XProjectThirdPartyControlComponent* first, XProjectThirdPartyControlComponent* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    const int order = first->XgetComponentName().compare(second->XgetComponentName());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

XProjectThirdPartyControlContainer::XProjectThirdPartyControlContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

XProjectThirdPartyControlComponent* XProjectThirdPartyControlContainer::xfind(const XDSPOrvaneParameterID* parameter) const
{
    if (parameter == nullptr)
        return nullptr;
    for (auto* child : XgetAllChildrenArray())
        if (auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(child);
            entry != nullptr && entry->XgetParameterIDObject()->XisTheSame(parameter))
            return entry;
    return nullptr;
}

bool XProjectThirdPartyControlContainer::XaddControlParameterOkay(const XDSPOrvaneParameterID* parameter, juce::String& message) const
{
    if (parameter == nullptr || parameter->XgetDSPModType() == C_unsupportedModuleType)
    {
        message = XLiteral::XgetString(C_unsupportedText);
        return false;
    }
    if (xfind(parameter) != nullptr)
    {
        message = XLiteral::XgetString(C_existsText);
        return false;
    }
    return true;
}

bool XProjectThirdPartyControlContainer::XremoveControlParameter(const XDSPOrvaneParameterID* parameter, juce::String& message)
{
    auto* entry = xfind(parameter);
    if (entry == nullptr)
    {
        message = XLiteral::XgetString(C_notDeletedText);
        return false;
    }
    XremoveChild(entry);
    return true;
}

bool XProjectThirdPartyControlContainer::XrenameControlObjectName(const XDSPOrvaneParameterID* parameter, const juce::String& name,
                                                                  juce::String& message)
{
    return XProjectListNames::XrenameEntry(*this, xfind(parameter), name, message, C_nameUsedText);
}

bool XProjectThirdPartyControlContainer::Xcompile3rdPartyControlContainer(const XDeviceIDMap& devices)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(child); entry != nullptr && ! entry->XcompileComponent(devices))
            return false;
    return true;
}

void XProjectThirdPartyControlContainer::Xfill3rdPartyControlList(juce::Array<XProjectThirdPartyControlComponent*>& entries,
                                                                  bool byName) const
{
    X3rdPartyNameComparator names;
    X3rdPartyDeviceComparator devices;
    for (auto* child : XgetAllChildrenArray())
        if (auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(child))
        {
            if (byName)
                entries.addSorted(names, entry);
            else
                entries.addSorted(devices, entry);
        }
}

bool XProjectThirdPartyControlContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type,
                                                             juce::Array<XBaseObject*>& editors)
{
    type = C_editorPanel;
    XBaseObject* editor = XBaseObject::XcreateObject(C_editorID, object, static_cast<XBaseObject*>(this));
    if (editor == nullptr)
        return false;
    editors.add(editor);
    return true;
}

bool XProjectThirdPartyControlContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XNamedContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XProjectThirdPartyControlContainer::xholdsChild(const XBaseObject& child) const
{
    return dynamic_cast<const XProjectThirdPartyControlComponent*>(&child) != nullptr;
}
