#include "compilable/XCompilableLoadReckoning.h"

#include "compilable/XModulePreset.h"
#include "definitions/XCardBasedDeviceDefinition.h"
#include "foundation/XListAttribute.h"

#include "model/XBaseContainer.h"
#include "model/XIO.h"
#include "model/XObjectFactory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace XCompilableLoadReckoning
{
namespace
{
// The class family codes of the label, the rectangle, the line and the ellipse.
constexpr int C_drawingFamilies[] = { 501304, 501311, 501314, 501315 };

/** The bytes that an attribute of a described protocol's parameter takes beyond its element:
    a byte string or a text of its value is copied into the parameter's attribute buffer (a byte
    string reads into a block of its own first), so the value's text measures what the load
    builds from it, however long the file made it. */
juce::int64 attributeValueCost(const juce::XmlElement& element)
{
    if (! element.hasTagName("DEV_ATTR") && ! element.hasTagName("KEY_ATTR"))
        return 0;
    return static_cast<juce::int64>(element.getStringAttribute("V").getNumBytesAsUTF8());
}

/** A list attribute that the design devices of a class family read into one entry per token. */
struct ListAttribute
{
    int familyCode;
    const char* name;
    juce::int64 entryCost;
};

// The control devices, the wall controllers, the platform DSP devices and their wall-panel IO
// variant.
constexpr ListAttribute C_listAttributes[] = {
    { 400009, "DSP_DEVICES", C_dspDeviceEntryCost },
    { 400009, "INSTALLED_DRIVERS", C_driverEntryCost },
    { 400013, "INSTALLED_DRIVERS", C_driverEntryCost },
    { 400008, "LORRIN_ID", C_controlDeviceEntryCost },
    { 400014, "LORRIN_ID", C_controlDeviceEntryCost },
};

// A Lua driver's document: its driver rows are read as the Lua driver library reads a row.
constexpr OrvaneObjectID C_luaDriverDocumentID = 130026;

/** What the lists of a component of another class build, by the class its element names. */
juce::int64 listAttributesCost(const juce::XmlElement& element)
{
    XObjectFactoryRow row;

    const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(&element);
    if (! XObjectFactory::XfindRow(id, row) || row.kind != XObjectFactoryRowKind::XbuildsClass)
        return 0;

    juce::int64 cost = id == C_luaDriverDocumentID ? XCardBasedDeviceDefinition::XreckonDriverRowsCost(element) : 0;

    for (const auto& list : C_listAttributes)
        if (list.familyCode == row.familyCode)
            cost += XListAttribute::XcountTokens(element.getStringAttribute(list.name)) * list.entryCost;

    return cost;
}

/** What one element below a block or drawing takes; a point is counted once read. */
juce::int64 elementCost(const juce::XmlElement& element, bool pointOfTheComponent)
{
    const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(&element);
    const juce::String& tag = element.getTagName();

    if (pointOfTheComponent && id != C_noObjectID && ! XIO::XisObjectOfAnotherClass(id, false))
        return 0;

    if (tag == XModulePreset::C_elementName)
        return C_valueSetCost;

    if (tag == XModuleValue::C_elementName)
        return C_valueCost;

    if (tag == XIO::C_oldLinkElementName || (id != C_noObjectID && ! XIO::XisObjectOfAnotherClass(id, true)))
        return C_linkCost;

    return C_elementCost;
}
} // namespace

bool XisDrawing(int objectID)
{
    XObjectFactoryRow row;

    if (! XObjectFactory::XfindRow(objectID, row) || row.kind != XObjectFactoryRowKind::XbuildsClass)
        return false;

    return std::find(std::begin(C_drawingFamilies), std::end(C_drawingFamilies), row.familyCode) != std::end(C_drawingFamilies);
}

juce::int64 XreckonComponent(const juce::XmlElement& component, bool blockOrDrawing)
{
    juce::int64 cost = blockOrDrawing ? C_componentCost : C_otherClassElementCost + listAttributesCost(component);

    // Every element below, however deep (the parse bounds the depth), walked without recursion.
    std::vector<std::pair<const juce::XmlElement*, bool>> pending;

    for (const auto* child : component.getChildIterator())
        pending.emplace_back(child, true);

    while (! pending.empty())
    {
        const auto [element, pointLevel] = pending.back();
        pending.pop_back();

        if (element->isTextElement())
            continue;

        cost += (blockOrDrawing ? elementCost(*element, pointLevel) : C_otherClassElementCost + listAttributesCost(*element))
                + attributeValueCost(*element);

        for (const auto* child : element->getChildIterator())
            pending.emplace_back(child, false);
    }

    return cost;
}

juce::int64 XpointsCost(int inputs, int outputs)
{
    const auto points = [](int count) { return static_cast<juce::int64>(juce::jlimit(0, XIO::C_maxPointsPerSide, count)); };
    return (points(inputs) + points(outputs)) * C_pointCost;
}
} // namespace XCompilableLoadReckoning
