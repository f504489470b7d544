/*
 * Gives model objects their default behaviour for set-up, cloning, XML and properties, which
 * derived classes extend. Reading enters at XloadXML and descends through the virtual attribute
 * reader to the base, whose null check decides for the whole chain. Writing enters at XupdateXML,
 * which closes the start tag only after the virtual attribute writer has succeeded. The object ID
 * written as DEF_ID is what XgetXMLObjectType later reads to choose the class to build.
 */
#include "model/XBaseObject.h"

#include "foundation/XCheckedNumber.h"
#include "model/XBaseContainer.h"
#include "model/XElementAttributes.h"
#include "model/XObjectFactory.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

const juce::String XBaseObject::C_space(" ");
const juce::String XBaseObject::C_equalQuote("=\"");
const juce::String XBaseObject::C_endQuote("\"");
const XXMLUtility::XTag XBaseObject::C_objectIDTag(" DEF_ID=\"");

void XBaseObject::XobjectInitialize()
{
    // The factory stores the class family code after this call, so the reset here does not erase
    // it.
    m_displayOrder = -1;
    m_classFamilyCode = C_noClassFamilyCode;
    m_managedByUndo = false;
}

void XBaseObject::XobjectClone(XBaseObject* target, bool)
{
    if (target == nullptr)
        return;

    // The clone carries the source's component ID, so links that name a component by ID still fit
    // in a copied container: a child with ID 7 arrives as 7. To join the container that holds its
    // source, it needs ID 0 first, or the two clash.
    target->m_classFamilyCode = m_classFamilyCode;
    target->m_componentID = m_componentID;
    target->m_displayOrder = m_displayOrder;
}

bool XBaseObject::XloadXML(const juce::XmlElement* element)
{
    // The scope below needs a real element, so null goes straight to the reader, which answers for
    // it.
    if (element == nullptr)
        return XloadXMLAttribute(element);

    // Each class of the object's chain reads its own attributes of the same element: listed
    // once for all of them.
    const XElementAttributes::XScope attributes(*element);
    // The scope lives until this call has returned, so it covers the reads of every derived class.
    return XloadXMLAttribute(element);
}

bool XBaseObject::XloadXMLAttribute(const juce::XmlElement* element)
{
    // Every reader above stops when its base fails, so none of them reads a missing element.
    return element != nullptr;
}

bool XBaseObject::XupdateXML(juce::FileOutputStream* stream, bool, bool flag2, bool flag3)
{
    if (! XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    return XXMLUtility::XappendText(stream, XXMLUtility::C_sgt);
}

bool XBaseObject::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    // The result is kept rather than returned at once, so that what was gathered before a failure
    // is still written out.
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    return writer.XwriteOut() && gathered;
}

bool XBaseObject::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool, bool)
{
    writer.XaddNumberAttribute(C_objectIDTag, m_objectID);
    return true;
}

bool XBaseObject::XloadPropertyAttributes(XPropertyDataList& list, bool, bool)
{
    list.XaddPropertyData(static_cast<OrvanePropertyID>(0), false, juce::var(static_cast<int>(m_componentID)));
    return true;
}

bool XBaseObject::XupdatePropertyAttributes(OrvanePropertyID, juce::var&)
{
    return false;
}

void XBaseObject::XreMapObjectID(OrvaneObjectID id)
{
    // Only the number changes: the object keeps the C++ class it was built as, and the next save
    // writes the new ID.
    m_objectID = id;
}

void XObjectDeleter::operator()(XBaseObject* object) const
{
    if (object == nullptr)
        return;

    // This must come before delete: once destructors run, a virtual call no longer reaches the
    // derived override.
    object->XprepareForDeletion();
    delete object;
}

OrvaneObjectID XBaseObject::XgetXMLObjectType(const juce::XmlElement* element)
{
    if (element == nullptr)
        return C_noObjectID;

    return XCheckedNumber::XreadIntAttribute(*element, "DEF_ID", C_noObjectID);
}

XBaseObject* XBaseObject::XcreateObject(OrvaneObjectID id, XBaseObject* parent, const void* data)
{
    return XObjectFactory::XcreateObject(id, parent, data);
}

void XBaseObject::XlogElementLeftOut(const juce::String& reader, const juce::String& tag, OrvaneObjectID id)
{
    // At the level the program logs by default: a user whose document lost an element finds why.
    XLogger::Xlog(XLOG_ERROR, reader + ": " + tag + " of object ID " + juce::String(id) + " does not belong here, left out");
}

bool XBaseObject::xappendAttribute(juce::FileOutputStream* stream, const juce::String& name, const juce::String& value)
{
    // Written in pieces into the stream's buffer rather than joined into a new text first.
    return XXMLUtility::XappendText(stream, C_space) && XXMLUtility::XappendText(stream, name)
           && XXMLUtility::XappendText(stream, C_equalQuote) && XXMLUtility::XappendText(stream, value)
           && XXMLUtility::XappendText(stream, C_endQuote);
}

bool XBaseObject::xappendNonZeroNumbers(juce::FileOutputStream* stream, std::initializer_list<XNumberAttribute> numbers)
{
    // A zero is skipped without counting as a failure: values 0 and 5 write only the second
    // attribute and return true.
    for (const auto& number : numbers)
        if (number.value != 0 && ! XXMLUtility::XappendNumberAttribute(stream, number.tag, number.value))
            return false;

    return true;
}

bool XBaseObject::xappendNumber(juce::FileOutputStream* stream, const juce::String& tag, int value)
{
    return XXMLUtility::XappendNumberAttribute(stream, tag, value);
}

bool XBaseObject::xappendTagged(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, tag) && XXMLUtility::XappendText(stream, value) && XXMLUtility::XappendText(stream, C_endQuote);
}
