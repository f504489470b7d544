/*
 * Stores, lists and loads an equipment box of the wiring diagram, leaning on its base classes and
 * adding only what differs. Initialisation sets up the name tables and the container mask. Saving
 * wraps the box's attributes and its ports in one element and stops at the first write that fails.
 * The override texts reach both the property list and the bill of materials from the same two
 * getters.
 */
#include "project/XSystemComponent.h"

#include "definitions/XSystemComponentDefinition.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

namespace
{
const juce::String C_elementName("COMPONENT");
constexpr int C_projectContainerBit = 0x001;
} // namespace

void XSystemComponent::XobjectInitialize()
{
    XModuleConnectivityComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_SystemAllowedInputIO, XIO::C_SystemAllowedOutputIO,
                          XIO::C_SystemAllowedInputOutputIO, XIO::C_SystemTableLength);
    // OR-ing the bit in keeps the containers the base has already allowed; a plain assignment
    // would drop them.
    xsetAllowedContainerMask(XgetAllowedContainerMask() | C_projectContainerBit);
}

bool XSystemComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // Calls XSizableComponent's writer directly, passing over the connectivity base, because the
    // ports are written by the loops below.
    if (! XXMLUtility::XappendElementStart(stream, C_elementName) || ! XSizableComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    // An empty port slot is skipped and does not fail the save.
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (auto* point = XgetInputPoint(i); point != nullptr && ! point->XupdateXML(stream, flag1, flag2, flag3))
            return false;

    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = XgetOutputPoint(i); point != nullptr && ! point->XupdateXML(stream, flag1, flag2, flag3))
            return false;

    return XXMLUtility::XappendElementEndOnNewLine(stream, C_elementName);
}

bool XSystemComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XModuleConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(static_cast<OrvanePropertyID>(20), flag1, juce::var(XgetOverrideManufacturer()));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(42), flag1, juce::var(XgetOverrideModel()));
    return true;
}

void XSystemComponent::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                                    int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSystemComponent::XfillBOMList: null bomData");
        return;
    }

    // The component's own texts, also when empty: the user documents the equipment here.
    record->m_manufacturer = &XgetOverrideManufacturer();
    // The record holds addresses inside this component, so it must not be read after the component
    // is gone.
    record->m_modelDescription = &XgetOverrideModel();
    XModuleConnectivityComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
}

juce::String XSystemComponent::XgetComponentImageName() const
{
    // The cast gives null both for no definition and for one of another class, so either case ends
    // in the empty name.
    if (const auto* definition = dynamic_cast<const XSystemComponentDefinition*>(XgetObjectDefinitionCache()))
        return definition->XgetDefinitionImageFile();

    return {};
}
