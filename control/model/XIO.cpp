/*
 * Implements a connection point, its attributes and label, and the links that start or end at it.
 * The output list and the in/out source list own their links, and these are the ones deleted,
 * cloned and saved here; the input pointer and the in/out destination list only refer to links
 * owned by the point at the other end. A new link is made, initialised and then added to its list,
 * while loaded links are added first and bound later by XreConnectIOLinks. Removal runs the other
 * way: a link is unbound, taken out of the lists, and only then handed to xreleaseLink, which
 * leaves it to the undo system or deletes it. m_connected follows the four holders together, so
 * each change to one of them must set or recompute it.
 */
#include "model/XIO.h"

#include "model/XConnectivityComponent.h"
#include "model/XElementAttributes.h"
#include "model/XLink.h"
#include "model/XObjectFactory.h"
#include "model/XUndoableContainer.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The names inside these tags must stay equal to the identifiers that XloadXMLAttribute reads.
const XXMLUtility::XTag XIO::C_ioLabelTag(" LBL=\"");
const XXMLUtility::XTag XIO::C_ioBaseLabelTag(" BLBL=\"");
const XXMLUtility::XTag XIO::C_ioPointTypeTag(" PT=\"");
const XXMLUtility::XTag XIO::C_ioInOutTag(" IO=\"");
const XXMLUtility::XTag XIO::C_ioPointNumTag(" NU=\"");
const XXMLUtility::XTag XIO::C_ioGroupTypeTag(" GT=\"");
const XXMLUtility::XTag XIO::C_ioGroupIndexTag(" GI=\"");
const juce::String XIO::C_oldLinkElementName("LNK");

// This table and the three after it are indexed by point type and must keep the same order and
// length: index 2 is "Dante", 280002, "NA_" and link 290002. Names repeat ("Audio" stands at 0 and
// 4), so a type cannot be found from its name.
const juce::String XIO::C_IOTypeName[C_IOTypeCount] = {
    "Audio",   "Logic",       "Dante",  "Net Logic", "Audio",           "Logic",       "Control",
    "Net Control", "Control", "Network", "RS232",    "RS485",           "POT",         "Dante Detail",
    "H/W Audio", "H/W Logic", "H/W Control", "Controller Logic", "Controller Numeric", "Controller Byte Stream", "USB"
};

// The IDs must stay consecutive: XisObjectOfAnotherClass tests a range made of the first entry and
// the count, not the entries themselves.
const int XIO::C_IOTypeToObjectID[C_IOTypeCount] = { 280000, 280001, 280002, 280003, 280004, 280005, 280006,
                                                    280007, 280008, 280009, 280010, 280011, 280012, 280013,
                                                    280014, 280015, 280016, 280017, 280018, 280019, 280020 };

// XgetPointElementName adds IN, OUT or INOUT to the prefix, so type 10 as an input is written as
// S232_IN.
const juce::String XIO::C_IOTypeElementPrefix[C_IOTypeCount] = { "LA_", "LL_", "NA_",   "NL_",   "SA_",  "SL_", "LC_",
                                                                 "NC_", "SC_", "SE_",   "S232_", "S485_", "SPOT_", "DD_",
                                                                 "PA_", "PL_", "PC_",   "CL_",   "CN_",  "CB_", "SUSB_" };

// The physical points store their links as the local links of their kind.
const OrvaneObjectID XIO::C_IOTypeLinkObjectID[C_IOTypeCount] = { 290000, 290001, 290002, 290003, 290004, 290005, 290006,
                                                                  290007, 290008, 290009, 290010, 290011, 290012, 290013,
                                                                  290000, 290001, 290006, 290014, 290015, 290016, 290017 };

const juce::String XIO::C_DSPAllowedInputIO[9] = { "LA_IN", "LL_IN", "LC_IN", "PA_IN", "PL_IN", "PC_IN", "SA_IN", "SL_IN", "SC_IN" };
const juce::String XIO::C_DSPAllowedOutputIO[9] = { "LA_OUT", "LL_OUT", "LC_OUT", "PA_OUT", "PL_OUT",
                                                    "PC_OUT", "SA_OUT", "SL_OUT", "SC_OUT" };
// The last three entries are blanks that fill the array to nine: the PA_, PL_ and PC_ prefixes
// have input and output names but no in/out name here.
const juce::String XIO::C_DSPAllowedInputOutputIO[9] = { "LA_INOUT", "LL_INOUT", "LC_INOUT", "SA_INOUT", "SL_INOUT",
                                                         "SC_INOUT", "",         "",         "" };
const juce::String XIO::C_CTLAllowedInputIO[3] = { "CL_IN", "CN_IN", "CB_IN" };
const juce::String XIO::C_CTLAllowedOutputIO[3] = { "CL_OUT", "CN_OUT", "CB_OUT" };
const juce::String XIO::C_CTLAllowedInputOutputIO[3] = { "CL_INOUT", "CN_INOUT", "CB_INOUT" };

// The suffix must be a string literal, because the compiler joins it to each prefix: "SA_" and
// "IN" become "SA_IN". One expansion gives eleven names, the size of each array it fills.
#define DRAVIK_SYSTEM_POINT_NAMES(suffix)                                                                              \
    {                                                                                                                  \
        "SA_" suffix, "SL_" suffix, "SC_" suffix, "NA_" suffix, "NL_" suffix, "NC_" suffix, "SE_" suffix, "S232_" suffix, \
            "S485_" suffix, "SPOT_" suffix, "SUSB_" suffix                                                             \
    }
const juce::String XIO::C_SystemAllowedInputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("IN");
const juce::String XIO::C_SystemAllowedOutputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("OUT");
const juce::String XIO::C_SystemAllowedInputOutputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("INOUT");
const juce::String XIO::C_DeviceAllowedInputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("IN");
const juce::String XIO::C_DeviceAllowedOutputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("OUT");
const juce::String XIO::C_DeviceAllowedInputOutputIO[11] = DRAVIK_SYSTEM_POINT_NAMES("INOUT");
#undef DRAVIK_SYSTEM_POINT_NAMES

namespace
{
constexpr OrvaneObjectID C_plainLinkObjectID = 90000;

// Ordered by link ID, not by point type. The two agree for 0 to 13 and then part: the physical
// points have no links of their own, so type 17 (CL_) uses link 290014 and finds its name at
// position 14.
const juce::String C_kindLinkElementNames[XIO::C_kindLinkObjectCount] = {
    "LA_LNK", "LL_LNK", "NA_LNK", "NL_LNK",   "SA_LNK",   "SL_LNK",   "LC_LNK", "NC_LNK", "SC_LNK",
    "SE_LNK", "S232_LNK", "S485_LNK", "SPOT_LNK", "DD_LNK", "CL_LNK", "CN_LNK", "CB_LNK", "SUSB_LNK"
};

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The reading pass alive on the thread: how deep, who began it, the duplicates removed. */
struct ReadingPass
{
    int depth = 0;
    // Only the pointer is kept, so the text given to the outermost pass must live until that pass
    // ends.
    const char* reader = nullptr;
    juce::int64 duplicates = 0;
    juce::int64 duplicateChildren = 0;
};
// One record per thread: loads running on different threads count apart and need no lock.
thread_local ReadingPass t_readingPass;

juce::String numbered(const char* text, int number)
{
    return juce::String(text) + juce::String(number);
}

// Null gives null, so callers can pass a factory result or an optional pointer without testing it
// first.
XLink* asLink(XBaseObject* object)
{
    return object != nullptr ? object->XasLink() : nullptr;
}

/** A link made through the factory for the point, or null when the ID builds no link. */
std::unique_ptr<XLink> makeLink(OrvaneObjectID id, XBaseObject* parent)
{
    // The smart pointer holds the object until it is known to be a link, so an object of another
    // class is deleted on the way out. Only after that test is the static_cast valid and the
    // ownership handed over.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, parent, nullptr));

    if (asLink(made.get()) == nullptr)
        return nullptr;

    return std::unique_ptr<XLink>(static_cast<XLink*>(made.release()));
}
} // namespace

// The result is a reference, so an ID outside the table answers with a static empty string that
// outlives the call.
const juce::String& XIO::XgetLinkElementName(OrvaneObjectID linkObjectID)
{
    static const juce::String none;
    const int index = linkObjectID - C_firstKindLinkObjectID;
    return index >= 0 && index < C_kindLinkObjectCount ? C_kindLinkElementNames[index] : none;
}

// Any behaviour other than input or output ends as INOUT, which includes unknown numbers kept from
// a file. "NA_" gives NA_IN, NA_OUT or NA_INOUT.
juce::String XIO::XgetPointElementName(const juce::String& prefix, int behavior)
{
    if (behavior == OrvaneIOBehavior_Input)
        return prefix + "IN";

    if (behavior == OrvaneIOBehavior_Output)
        return prefix + "OUT";

    return prefix + "INOUT";
}

// True only when the factory has a row that builds a class for the ID and the ID lies outside the
// ranges of plain and kind objects. An ID with no such row gives false, which does not mean that
// it can be built: the caller still has to ask the factory.
bool XIO::XisObjectOfAnotherClass(OrvaneObjectID id, bool link)
{
    const OrvaneObjectID baseFirst = link ? 90000 : 80000;
    const OrvaneObjectID kindFirst = link ? C_firstKindLinkObjectID : C_IOTypeToObjectID[0];
    const int kindCount = link ? C_kindLinkObjectCount : C_IOTypeCount;

    // The first range includes its end and covers four IDs, 90000 to 90003 for links or 80000 to
    // 80003 for points. The second excludes its end: 21 point types from 280000 stop at 280020.
    if ((id >= baseFirst && id <= baseFirst + 3) || (id >= kindFirst && id < kindFirst + kindCount))
        return false;

    XObjectFactoryRow row;
    return XObjectFactory::XfindRow(id, row) && row.kind == XObjectFactoryRowKind::XbuildsClass;
}

XIO::XIO() = default;

// Deletes the owned links only. The input link and the in/out destination links belong to their
// source points, and deleting them here as well would free them twice.
XIO::~XIO()
{
    for (auto* link : m_outputLinks)
        delete link;

    for (auto* link : m_inOutSourceLinks)
        delete link;
}

// ---- initialise, clone, XML -------------------------------------------------------------------

void XIO::XobjectInitialize()
{
    m_description = XIODescription();
    m_outputLinks.clear();
    m_inputLink = nullptr;
    m_inOutSourceLinks.clear();
    m_inOutDestLinks.clear();
    m_label.clear();
    m_baseLabel.clear();
    m_pointTypeIndex = 0;
    m_groupType = OrvaneIOGroupType_Component;
    m_groupIndex = 0;
    m_optionCardSlot = -1;
    m_connected = false;
    XComponent::XobjectInitialize();
}

// The settings are copied in every case, the links only when the flag is set.
void XIO::XobjectClone(XBaseObject* target, bool flag)
{
    XComponent::XobjectClone(target, flag);

    auto* point = dynamic_cast<XIO*>(target);

    if (point == nullptr)
    {
        logError("XIO::XobjectClone: Invalid object type!");
        return;
    }

    point->m_description.XcopyFromIDObject(&m_description);
    point->m_label = m_label;
    point->m_baseLabel = m_baseLabel;
    point->m_pointTypeIndex = m_pointTypeIndex;
    point->m_groupType = m_groupType;
    point->m_groupIndex = m_groupIndex;
    point->m_optionCardSlot = m_optionCardSlot;
    point->m_connected = m_connected;

    if (! flag)
        return;

    // The copies are bound when the target's component re-binds its links.
    const auto copyLinks = [this, point](const XLinkList& from, XLinkList& into) {
        // The copies are of this point's own link class and have the target as parent. They go
        // straight into its list, past XaddOutputLink, so neither the behaviour check nor an undo
        // entry applies. A link the factory does not make is left out and the others are still
        // copied.
        for (auto* link : from)
            if (auto copy = makeLink(XgetLinkObjectID(), point))
            {
                link->XobjectClone(copy.get(), true);
                into.add(copy.release());
            }
    };
    // Only the owning lists are copied. Links that end at this point are owned by other points, so
    // a copy of them here would have no owner.
    copyLinks(m_outputLinks, point->m_outputLinks);
    copyLinks(m_inOutSourceLinks, point->m_inOutSourceLinks);
}

bool XIO::XloadXML(const juce::XmlElement* element)
{
    if (! XComponent::XloadXML(element))
        return false;

    // Link children are read only for a point that can own links. For an input, or an unknown
    // behaviour, the load ends here with success and leaves them unread.
    if (! xisOutput() && ! xisInOut())
        return true;

    // The old link element names no link class: the point's own kind decides.
    for (auto* child : element->getChildWithTagNameIterator(C_oldLinkElementName))
    {
        // The link belongs to this scope until a list has taken it, so both error returns below
        // delete it.
        auto link = makeLink(XgetLinkObjectID(), this);

        if (link == nullptr || ! link->XloadXML(child))
        {
            logError(numbered("XIO::XloadXML: Error loading OLD Link for point #", XgetPointIndex()));
            return false;
        }

        if (! (xisOutput() ? XaddOutputLink(link.get()) : XaddInOutSourceLink(link.get())))
        {
            logError(numbered("XIO::XloadXML: Error Adding OLD Link for point #", XgetPointIndex()));
            return false;
        }

        // Ownership passes to the list only now. Released before the add, a refused link would be
        // lost; not released at all, the link would be deleted while the list still holds it.
        link.release();
    }

    return true;
}

// Reads the link children of one element name, where each child's own ID decides the class, unlike
// the old element in XloadXML. The class name and refusal text serve only the log line. Links
// added before a failing child stay in the list; the false tells the caller to drop the load.
bool XIO::xloadLinkElements(const juce::XmlElement* element, const juce::String& name, const char* className,
                            const char* refusal)
{
    if (! xisOutput() && ! xisInOut())
        return true;

    const auto refuse = [className, refusal] {
        logError(juce::String(className) + "::XloadXML: " + refusal);
        return false;
    };

    for (auto* child : element->getChildWithTagNameIterator(name))
    {
        const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(child);

        // A child without an object ID is passed over and does not fail the load.
        if (id == C_noObjectID)
            continue;

        // One of another class could not be added as a link: the load fails as for a link the
        // point cannot take, and nothing of that class is built with this point as its parent.
        if (XisObjectOfAnotherClass(id, true))
            return refuse();

        // A link of another kind than the point's own is taken as its DEF_ID names it.
        // A link the factory cannot build fails the load: skipped, it would be gone from the
        // next save.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, this, nullptr));

        if (made == nullptr)
            return false;

        // The ID test above lets through IDs the factory has no class row for, so the object made
        // is checked once more for being a link.
        auto* link = asLink(made.get());

        if (link == nullptr)
            return refuse();

        if (! link->XloadXML(child))
            return false;

        if (! (xisOutput() ? XaddOutputLink(link) : XaddInOutSourceLink(link)))
            return refuse();

        // The list holds the link from here on; on each return above, the smart pointer still
        // owned it and deleted it.
        made.release();
    }

    return true;
}

bool XIO::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XComponent::XloadXMLAttribute(element))
        return false;

    // Every point of a file reads these: names made once, one walk of a small element.
    static const struct
    {
        juce::Identifier type { "PT" }, behavior { "IO" }, index { "NU" }, groupType { "GT" }, groupIndex { "GI" }, label { "LBL" },
            baseLabel { "BLBL" };
    } names;
    const XElementAttributes attributes(*element);
    // Type and behaviour have fallbacks of their own, so that a missing attribute can be told from
    // a written number. The fields below fall back to 0 or an empty text, which is what the writer
    // leaves out.
    const int type = attributes.XgetInt(names.type, C_missingIOType);
    const int behavior = attributes.XgetInt(names.behavior, C_missingBehavior);
    // These fields are set before the type is checked: a load refused for its type has already
    // changed index, group and labels, but not type or behaviour.
    m_description.m_pointIndex = attributes.XgetInt(names.index, 0);
    m_groupType = static_cast<OrvaneIOGroupType>(attributes.XgetInt(names.groupType, 0));
    m_groupIndex = attributes.XgetInt(names.groupIndex, 0);
    m_label = attributes.XgetString(names.label);
    m_baseLabel = attributes.XgetString(names.baseLabel);

    // A type that no point has would index the tables of point types (names, objects,
    // elements). Any behaviour is kept: one that is neither input, output nor in/out takes no
    // link and is written as an in/out point.
    if (type != C_missingIOType && (type < 0 || type >= C_IOTypeCount))
    {
        logError("XIO::XloadXMLAttribute: Invalid point type " + juce::String(type));
        return false;
    }

    // A missing type or behaviour keeps what the class set.
    if (type != C_missingIOType)
        m_description.m_ioType = static_cast<OrvaneIOType>(type);

    if (behavior != C_missingBehavior)
        m_description.m_ioBehavior = static_cast<OrvaneIOBehavior>(behavior);

    return true;
}

// A type outside the table gives an empty prefix instead of reading past its end. Type 3 as an
// input gives NL_IN, type 4 as an output SA_OUT.
juce::String XIO::XgetKindElementName() const
{
    const int type = XgetPointType();
    return XgetPointElementName(type >= 0 && type < C_IOTypeCount ? C_IOTypeElementPrefix[type] : juce::String(), XgetPointBehavior());
}

bool XIO::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // A plain point has no element of its own: it is written under its type's, from which its
    // component reads it back by its DEF_ID.
    return xupdateElementXML(XgetKindElementName(), stream, flag1, flag2, flag3);
}

bool XIO::xupdateElementXML(const juce::String& kindName, juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // A name already set on the object goes before that of its kind. The same reference serves the
    // start and the end of the element, so the two cannot differ.
    const juce::String& name = m_elementName.isNotEmpty() ? m_elementName : kindName;

    // The order makes the element: start, the base's part, the links as children, end. Only owned
    // links are written, so a cable appears once in the file, under the point it starts from.
    if (! XXMLUtility::XappendElementStart(stream, name) || ! XComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    // A cable that is not written whole fails the point: the file would pass as saved without
    // it, or with half of its element. The element is left open, as after any failed write.
    for (auto* link : m_outputLinks)
        if (! link->XupdateXML(stream, flag1, flag2, flag3))
            return false;

    for (auto* link : m_inOutSourceLinks)
        if (! link->XupdateXML(stream, flag1, flag2, flag3))
            return false;

    return XXMLUtility::XappendElementEnd(stream, name);
}

bool XIO::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // XwriteOut stands first so that it runs even when gathering failed; with the operands turned
    // round, the && would skip it.
    return writer.XwriteOut() && gathered;
}

bool XIO::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    if (m_label.isNotEmpty())
        writer.XaddTextAttribute(C_ioLabelTag, m_label);

    if (m_baseLabel.isNotEmpty())
        writer.XaddTextAttribute(C_ioBaseLabelTag, m_baseLabel);

    // Zeros are left out: a point with index 0 and group index 0 has neither NU nor GI, and the
    // loader's fallback brings the 0 back.
    writer.XaddNonZeroNumberAttribute(C_ioGroupTypeTag, static_cast<int>(m_groupType));
    writer.XaddNonZeroNumberAttribute(C_ioGroupIndexTag, m_groupIndex);
    writer.XaddNonZeroNumberAttribute(C_ioPointTypeTag, XgetPointType());
    writer.XaddNonZeroNumberAttribute(C_ioInOutTag, static_cast<int>(m_description.m_ioBehavior));
    writer.XaddNonZeroNumberAttribute(C_ioPointNumTag, m_description.m_pointIndex);
    return true;
}

// ---- properties, labels, bill of materials ------------------------------------------------------

bool XIO::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // Shows the point's own label, not the base label that XgetPointLabel falls back to, so the
    // field is empty while only a base label exists.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(73), flag1, juce::var(m_label));

    // Offered to output points only, and with an empty value, because it is a command more than a
    // state: the text entered is spread along the links by XupdatePropertyAttributes.
    if (xisOutput())
        list.XaddPropertyData(static_cast<OrvanePropertyID>(74), flag1, juce::var(juce::String()));

    return true;
}

// The base gets the first chance at the ID, and this level answers only for 73 and 74. False means
// either an ID that is not handled or a label that was refused; only the refusal shows a message.
bool XIO::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (id != 73 && id != 74)
        return false;

    // 74 renames the point and every point its links reach.
    const bool propagate = id == 74;
    // A local copy that the three steps share by reference: if the check alters the text, the
    // altered text is what the points receive.
    juce::String text = value.toString();
    juce::String reason;

    // The whole reach is checked before any label changes. Checked and renamed point by point, a
    // refusal halfway would leave some points with the new name and others with the old.
    if (! XtriggerConnectivityComponentCheckLabelName(propagate, this, this, text, reason))
    {
        xshowWarningMessage(reason);
        return false;
    }

    XtriggerConnectivityComponentLabelChange(propagate, this, this, false, text);
    XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, this, this, text);
    XtriggerSizableComponentDataModelUpdatedCallback();
    XpropagateParentModifiedState(true);
    return true;
}

// A null component skips the base's check. The walk goes on from output points only, through each
// link with this point as the component, and the first refusal ends it with the reason already
// filled in.
bool XIO::XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* component, XComponent* origin,
                                                      juce::String& label, juce::String& reason)
{
    if (component != nullptr && ! XComponent::XtriggerConnectivityComponentCheckLabelName(propagate, component, origin, label, reason))
        return false;

    if (propagate && xisOutput())
        for (auto* link : m_outputLinks)
            if (auto* typed = asLink(link); typed != nullptr
                && ! typed->XtriggerConnectivityComponentCheckLabelName(propagate, this, origin, label, reason))
                return false;

    return true;
}

bool XIO::XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* component, XComponent* origin, bool flag,
                                                   juce::String& label)
{
    // The point's own label is set before the walk goes on, and goes through XsetPointLabel, so a
    // blank text clears it. Without propagation nothing else happens.
    XsetPointLabel(label);

    if (! propagate)
        return true;

    // An input point hands the change to the base; an output point sends it down its links. An
    // in/out point does neither and ends the walk with success.
    if (xisInput())
        return XComponent::XtriggerConnectivityComponentLabelChange(propagate, component, origin, flag, label);

    if (xisOutput())
        for (auto* link : m_outputLinks)
            if (auto* typed = asLink(link); typed != nullptr
                && ! typed->XtriggerConnectivityComponentLabelChange(propagate, this, origin, flag, label))
                return false;

    return true;
}

// Takes the same path as the check, but after the labels are set: the base for this point, then
// the far side of each output link.
bool XIO::XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* component,
                                                                 XComponent* origin, juce::String& label)
{
    if (component != nullptr
        && ! XComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, component, origin, label))
        return false;

    if (propagate && xisOutput())
        for (auto* link : m_outputLinks)
            if (auto* typed = asLink(link); typed != nullptr
                && ! typed->XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, this, origin, label))
                return false;

    return true;
}

// Works in two ways. With add set, the record must be null and a new row is made for each link
// that ends here; without it, the caller's record is filled in, or nothing is done when that is
// null.
void XIO::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool, int& primaryCount,
                       int& secondaryCount)
{
    if (add && record != nullptr)
    {
        logError("XIO::XfillBOMList: bomData should be null");
        return;
    }

    // A copy of the list, so that the input link can be put in front without touching the point's
    // own holders.
    juce::Array<XComponent*> feeding(m_inOutDestLinks.XgetArray());

    if (m_inputLink != nullptr)
        feeding.insert(0, m_inputLink);

    for (auto* link : feeding)
    {
        XBOMData* row = add ? new XBOMData() : record;

        if (row == nullptr)
            continue;

        const int type = XgetPointType();
        // Ports are counted from one for the reader: index 0 of type 2 becomes "Input 1(Dante)". A
        // type outside the table leaves the brackets empty.
        row->m_portLabel = "Input " + juce::String(XgetPointIndex() + 1) + "("
                           + (type >= 0 && type < C_IOTypeCount ? C_IOTypeName[type] : juce::String()) + ")";
        // Set by the link when the row was taken into the list. It decides who owns the row: the
        // list if set, this loop if not.
        bool rowAdded = false;
        link->XfillBOMList(row, add, rowAdded, list, false, primaryCount, secondaryCount);

        // A row made here and not taken into the list would be lost.
        if (add && ! rowAdded)
            delete row;

        added = added || rowAdded;
    }
}

// The call stands to the left of the || on purpose: with "changed" first, the first link that
// reports a change would keep the later ones from being told the state.
bool XIO::XpropagateChildModifiedState(bool state)
{
    bool changed = XComponent::XpropagateChildModifiedState(state);

    for (auto* link : m_outputLinks)
        changed = link->XpropagateChildModifiedState(state) || changed;

    for (auto* link : m_inOutSourceLinks)
        changed = link->XpropagateChildModifiedState(state) || changed;

    return changed;
}

XComponent* XIO::XgetContainerComponent()
{
    auto* parent = xparentComponent();
    return parent != nullptr ? parent->XgetContainerComponent() : nullptr;
}

// Passed on to the owned links only; those that end here get their container through the point
// that owns them.
void XIO::XupdateParentContainer(XComponent* container)
{
    XComponent::XupdateParentContainer(container);

    for (auto* link : m_outputLinks)
        link->XupdateParentContainer(container);

    for (auto* link : m_inOutSourceLinks)
        link->XupdateParentContainer(container);
}

// Gives 0 for a point without a parent.
unsigned short XIO::XgetConnectivityCompID() const
{
    return XgetParent() != nullptr ? XgetParent()->XgetComponentID() : 0;
}

// Returns a reference to a member, so it must not be kept across a change of the label.
const juce::String& XIO::XgetPointLabel() const
{
    return m_label.isEmpty() ? m_baseLabel : m_label;
}

// A text of spaces counts as no label and brings the base label back into view. Any other text is
// kept as given, with its outer spaces.
void XIO::XsetPointLabel(const juce::String& label)
{
    if (label.trim().isEmpty())
        m_label.clear();
    else
        m_label = label;
}

// Links hold the index of each of their ends, so a renumbered point must tell them, or lookups by
// index would miss them. Going from 2 to 5 sets destination index 5 on links that end here and
// source index 5 on those that start here. No undo entry and no modified mark is made.
void XIO::XsetPointIndex(int index)
{
    if (index == m_description.m_pointIndex)
        return;

    m_description.m_pointIndex = index;

    if (auto* link = asLink(m_inputLink))
        link->XsetDestIndex(index);

    for (auto* link : m_inOutDestLinks)
        if (auto* typed = asLink(link))
            typed->XsetDestIndex(index);

    for (auto* link : m_inOutSourceLinks)
        if (auto* typed = asLink(link))
            typed->XsetSourceIndex(index);

    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link))
            typed->XsetSourceIndex(index);
}

// ---- the link lists ----------------------------------------------------------------------------

OrvaneObjectID XIO::XgetLinkObjectID() const
{
    return C_plainLinkObjectID;
}

// Null when the point has no parent or when its container keeps no undo buffer; callers then
// simply record nothing.
XUndoableContainer* XIO::xundoableContainer()
{
    return dynamic_cast<XUndoableContainer*>(XgetContainerComponent());
}

// Needed after a removal, since a link of another holder may still keep the point connected.
// Adding can set the flag directly.
void XIO::xrecomputeConnected()
{
    m_connected = ! m_inOutSourceLinks.isEmpty() || ! m_inOutDestLinks.isEmpty() || m_inputLink != nullptr
                  || ! m_outputLinks.isEmpty();
}

// Both in/out roles ask for an in/out point. The input pointer has no role here because it accepts
// two behaviours and is handled by XaddInputLink and XremoveInputLink.
OrvaneIOBehavior XIO::xbehaviorOf(LinkRole role)
{
    return role == LinkRole::output ? OrvaneIOBehavior_Output : OrvaneIOBehavior_InputOutput;
}

// Success makes the list the holder of the link, and for the two owning roles its owner. On false
// the caller still owns it and must unbind or delete it.
bool XIO::xaddListedLink(LinkRole role, XComponent* link, const char* method, const char* wrongType)
{
    // Made only for a line: every link of a loaded schematic passes here.
    const auto prefix = [method] { return juce::String("XIO::") + method + ": "; };

    if (m_description.m_ioBehavior != xbehaviorOf(role))
    {
        logError(prefix() + wrongType + juce::String(XgetPointIndex()));
        return false;
    }

    auto& links = xlist(role);

    // A link that is already listed counts as success, but is neither added nor recorded a second
    // time: a double entry would be deleted twice by the destructor.
    if (links.contains(link))
    {
        XLogger::Xlog(XLOG_WARNING, prefix() + "IO point already has the link added to point: " + juce::String(XgetPointIndex()));
        return true;
    }

    // Only the lists that own their links record them: an in/out link that ends here belongs
    // to the point it starts from.
    if (auto* container = role != LinkRole::inOutDest ? xundoableContainer() : nullptr)
    {
        // The undo step is opened before the entry is pushed, and only when there is a container
        // that takes one.
        container->XpushUndoBufferStart();
        container->XpushUndoBuffer(ORVANE_UNDO_ADD, link);
    }

    links.add(link);
    m_connected = true;
    return true;
}

// Takes the link out of the list and records that, but deletes nothing. What becomes of the link
// is settled by the caller, as a rule through xreleaseLink.
bool XIO::xremoveListedLink(LinkRole role, XComponent* link, const char* method)
{
    const juce::String prefix = juce::String("XIO::") + method + ": ";

    if (m_description.m_ioBehavior != xbehaviorOf(role))
    {
        logError(prefix + "Wrong point type cannot remote output to input point: " + juce::String(XgetPointIndex()));
        return false;
    }

    auto& links = xlist(role);

    if (! links.contains(link))
    {
        logError(prefix + "Cannot remove output link for point: " + juce::String(XgetPointIndex()));
        return false;
    }

    if (auto* container = role != LinkRole::inOutDest ? xundoableContainer() : nullptr)
    {
        container->XpushUndoBufferStart();
        container->XpushUndoBuffer(ORVANE_UNDO_DELETE, link);
    }

    // The flag is recomputed only after the list has changed; before that the link would still
    // count as a connection.
    links.removeAllInstancesOf(link);
    xrecomputeConnected();
    return true;
}

bool XIO::XaddOutputLink(XComponent* link)
{
    return xaddListedLink(LinkRole::output, link, "XaddOutputLink", "Wrong point type cannot add output to input point: ");
}

bool XIO::XaddInOutSourceLink(XComponent* link)
{
    return xaddListedLink(LinkRole::inOutSource, link, "XaddInOutSourceLink", "Wrong point type cannot add INOUT link to point: ");
}

bool XIO::XaddInOutDestLink(XComponent* link)
{
    return xaddListedLink(LinkRole::inOutDest, link, "XaddInOutDestLink", "Wrong point type cannot add INOUT link to point: ");
}

// An input holds one link at most. The same link may be set again, a different one is refused
// until the first is removed. No undo entry is made, since the link is recorded by the point that
// owns it.
bool XIO::XaddInputLink(XComponent* link)
{
    if (! xisInput() && ! xisInOut())
    {
        logError(numbered("XIO::XaddInputLink: Wrong point type cannot add input link pointer to point: ", XgetPointIndex()));
        return false;
    }

    if (m_inputLink != nullptr && m_inputLink != link)
    {
        // Many links of a file may name one input: counted with their binding's failure.
        if (XLink::XBindingPass::XtellsFailure())
            logError(numbered("XIO::XaddInputLink: Input alrady connected, cannot add link: ", XgetPointIndex()));
        return false;
    }

    m_inputLink = link;
    m_connected = true;
    return true;
}

bool XIO::XremoveOutputLink(XComponent* link)
{
    return xremoveListedLink(LinkRole::output, link, "XremoveOutputLink");
}

bool XIO::XremoveInOutSourceLink(XComponent* link)
{
    return xremoveListedLink(LinkRole::inOutSource, link, "XremoveInOutSourceLink");
}

bool XIO::XremoveInOutDestLink(XComponent* link)
{
    return xremoveListedLink(LinkRole::inOutDest, link, "XremoveInOutDestLink");
}

bool XIO::XremoveInputLink(XComponent* link)
{
    if (! xisInput() && ! xisInOut())
    {
        logError(numbered("XIO::XremoveInputLink: Wrong point type cannot remove input to output point: ", XgetPointIndex()));
        return false;
    }

    // An input that holds no link lets "no link" go: there is nothing of it left to remove.
    if (m_inputLink != link)
    {
        XLogger::Xlog(XLOG_WARNING, numbered("XIO::XremoveInputLink: Cannot remove input link for point : ", XgetPointIndex()));
        return false;
    }

    // The pointer is only dropped: the link lives on with the point it starts from.
    m_inputLink = nullptr;
    xrecomputeConnected();
    return true;
}

// Ends the point's hold on a link in one of three ways: null is ignored, a link managed by the
// undo system is detached and kept, any other is deleted. The link must be unbound and out of the
// lists before this, because the pointer may be dead afterwards.
void XIO::xreleaseLink(XComponent* link)
{
    if (link == nullptr)
        return;

    auto* container = xundoableContainer();

    if (link->XisManagedByUndoSystem())
    {
        // The detached link is given the container only when that is an undoable one, otherwise
        // null.
        if (auto* typed = asLink(link))
            typed->XdetachFromPoint(container != nullptr ? XgetContainerComponent() : nullptr);
        return;
    }

    // Entries that only refer to the link must not outlive it.
    if (container != nullptr)
        container->XforgetUndoEntriesOf(link);

    delete link;
}

void XIO::xdisconnectList(XLinkList& links)
{
    // Unbinding a link takes it out of this very list, so the loop runs over a copy.
    const juce::Array<XComponent*> snapshot(links.XgetArray());

    for (auto* link : snapshot)
    {
        link->XdisconnectComponent();
        // Makes sure that no entry is left, even where unbinding did not remove it: the next call
        // may delete the link, and a stale pointer would stay behind.
        links.removeAllInstancesOf(link);
        xreleaseLink(link);
    }
}

void XIO::XdisconnectComponent()
{
    // Every link goes from this point's lists and from the lists at its other end: the gaps
    // they leave close once all are gone, not for each one.
    const XLinkList::XRemovals removals;
    xdisconnectList(m_outputLinks);
    xdisconnectList(m_inOutSourceLinks);

    // The links that end here belong to their source points: unbinding them takes them out of
    // those points' lists, and then nobody else holds them.
    if (auto* link = m_inputLink)
    {
        // Unbinding may clear m_inputLink through XremoveInputLink, so the local pointer is what
        // is released afterwards.
        link->XdisconnectComponent();
        m_inputLink = nullptr;
        xreleaseLink(link);
    }

    // Links that end here are unbound and released like the owned ones, although another point
    // owns them, because a link with one end gone is of no use to either.
    xdisconnectList(m_inOutDestLinks);
    xrecomputeConnected();
}

// ---- finding, creating, restoring and deleting links ----------------------------------------------

XLink* XIO::XgetOutputLinkToRemoteIOPoint(XComponent* point) const
{
    // Searches for the link bound to that very object, where the two lookups below go by component
    // ID and index. The source links of an in/out point are not searched.
    if (xisInput())
        return nullptr;

    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XgetDestinationIOObject() == point)
            return typed;

    return nullptr;
}

// For output points only; in/out points are served by XgetInputAndOutputLinkComponent. Both the
// component ID and the index must match, and the first such link in list order is returned.
XLink* XIO::XgetOutputLinkComponent(unsigned short destID, int destIndex) const
{
    if (! xisOutput())
        return nullptr;

    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XgetDestCompID() == destID && typed->XgetDestIndex() == destIndex)
            return typed;

    return nullptr;
}

XLink* XIO::XgetInputAndOutputLinkComponent(unsigned short destID, int destIndex) const
{
    if (! xisInOut())
        return nullptr;

    for (auto* link : m_inOutSourceLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XgetDestCompID() == destID && typed->XgetDestIndex() == destIndex)
            return typed;

    return nullptr;
}

// False has two meanings: there is no such link, or the source ID is not that of this point's
// component. Only the second is logged.
bool XIO::XcheckLinkAlreadyExists(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex)
{
    if (XgetParent() == nullptr || XgetParent()->XgetComponentID() != sourceID)
    {
        logError(numbered("XIO::XcheckLinkAlreadyExists: Cannot Add link. Expected Comp ID : ", sourceID));
        return false;
    }

    // The lists are walked through pointers, so neither is copied.
    for (const auto* links : { &m_outputLinks, &m_inOutSourceLinks })
        for (auto* link : *links)
            if (auto* typed = asLink(link); typed != nullptr && typed->XisSameLink(sourceID, sourceIndex, destID, destIndex))
                return true;

    return false;
}

// Makes, initialises, places and adds a link, in that order, and announces it once it is in the
// list. The source ID must be that of this point's component. The result stays owned by the list;
// the caller gets a pointer for use only, or null on failure.
XComponent* XIO::xcreateLink(LinkRole role, const char* operation, unsigned short sourceID, int sourceIndex,
                             unsigned short destID, int destIndex, XComponent* existing, bool needsExisting, int dx, int dy)
{
    const juce::String prefix = juce::String("XIO::") + operation + ": ";

    if (XgetParent() == nullptr || XgetParent()->XgetComponentID() != sourceID || (needsExisting && existing == nullptr))
    {
        logError(prefix + "Cannot Add link. Expected Comp ID : " + juce::String(sourceID));
        return nullptr;
    }

    auto* existingLink = asLink(existing);
    auto link = makeLink(XgetLinkObjectID(), this);

    // Also catches an "existing" that is not a link, which has no position to copy.
    if (link == nullptr || (needsExisting && existingLink == nullptr))
    {
        logError(prefix + "Cannot create link object");
        return nullptr;
    }

    const auto behavior = role == LinkRole::output ? OrvaneLinkBehavior_Output : OrvaneLinkBehavior_InputOutput;

    if (! link->XinitializeNewLink(behavior, sourceID, sourceIndex, destID, destIndex))
        return nullptr;

    // The position is copied before the link is added, so listeners told of the new link find it
    // in its place.
    if (needsExisting)
        existingLink->XcopyLinkPositionWithOffset(link.get(), dx, dy);

    const bool added = role == LinkRole::output ? XaddOutputLink(link.get()) : XaddInOutSourceLink(link.get());

    if (! added)
    {
        // Bound at its destination already: it must leave that point before it goes.
        link->XdisconnectComponent();
        return nullptr;
    }

    // The list has owned the link since the add, so the smart pointer lets go before anything else
    // can happen to it. Listeners are called after that and can find the link in the point.
    XLink* created = link.release();
    m_listeners.call([&](XIOListener& listener) {
        if (role == LinkRole::output)
            listener.XoutputLinkCreatedHandler(created, sourceID, sourceIndex, destID, destIndex);
        else
            listener.XinOutLinkCreatedHandler(created, sourceID, sourceIndex, destID, destIndex);
    });
    XpropagateParentModifiedState(true);
    return created;
}

XComponent* XIO::XcreateNewOutputLink(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex)
{
    return xcreateLink(LinkRole::output, "XcreateNewOutputLink", sourceID, sourceIndex, destID, destIndex, nullptr, false, 0, 0);
}

XComponent* XIO::XcreateNewInputAndOutputSourceLink(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                    int destIndex)
{
    return xcreateLink(LinkRole::inOutSource, "XcreateNewInputAndOutputSourceLink", sourceID, sourceIndex, destID,
                       destIndex, nullptr, false, 0, 0);
}

XComponent* XIO::XcreateNewOutputLinkWithExistingPosition(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                          int destIndex, XComponent* existing, int dx, int dy)
{
    return xcreateLink(LinkRole::output, "XcreateNewOutputLinkWithExistingPosition", sourceID, sourceIndex, destID,
                       destIndex, existing, true, dx, dy);
}

XComponent* XIO::XcreateNewInputAndOutputSourceLinkWithExistingPosition(unsigned short sourceID, int sourceIndex,
                                                                        unsigned short destID, int destIndex,
                                                                        XComponent* existing, int dx, int dy)
{
    return xcreateLink(LinkRole::inOutSource, "XcreateNewInputAndOutputSourceLinkWithExistingPosition", sourceID,
                       sourceIndex, destID, destIndex, existing, true, dx, dy);
}

// Puts a link that was taken out earlier back in place instead of making a new one. Its source
// must name this point's component. On success the point's list owns it again; on null it stays
// with the caller.
XLink* XIO::xreConnectRemoved(LinkRole role, const char* operation, XComponent* link)
{
    const juce::String prefix = juce::String("XIO::") + operation + ": ";
    auto* typed = asLink(link);

    if (typed == nullptr || XgetParent() == nullptr || typed->XgetSourceCompID() != XgetParent()->XgetComponentID())
    {
        logError(prefix + "Cannot Add link. Unexpected Comp ID ");
        return nullptr;
    }

    // Binding comes first, and a link that cannot be bound is not added. Either failure leads to
    // the unbinding below, which undoes a binding that worked before the add was refused.
    const bool added = typed->XreConnectLinks()
                       && (role == LinkRole::output ? XaddOutputLink(typed) : XaddInOutSourceLink(typed));

    if (! added)
    {
        logError(prefix + "Cannot Add link.");
        // The caller keeps the link: it must not stay bound at its destination.
        typed->XdisconnectComponent();
        return nullptr;
    }

    // The link may have been given another parent or container while it was out, so both are set
    // before listeners hear of it.
    typed->xreParentObject(this);
    typed->XupdateParentContainer(XgetContainerComponent());
    m_listeners.call([&](XIOListener& listener) {
        if (role == LinkRole::output)
            listener.XoutputLinkCreatedHandler(typed, typed->XgetSourceCompID(), typed->XgetSourceIndex(),
                                               typed->XgetDestCompID(), typed->XgetDestIndex());
        else
            listener.XinOutLinkCreatedHandler(typed, typed->XgetSourceCompID(), typed->XgetSourceIndex(),
                                              typed->XgetDestCompID(), typed->XgetDestIndex());
    });
    XpropagateParentModifiedState(true);
    return typed;
}

XLink* XIO::XreConnectRemovedOutputLink(XComponent* link)
{
    return xreConnectRemoved(LinkRole::output, "XreConnectRemovedOutputLink", link);
}

XLink* XIO::XreConnectRemovedInputAndOutputLink(XComponent* link)
{
    return xreConnectRemoved(LinkRole::inOutSource, "XreConnectRemovedInputAndOutputLink", link);
}

// The order matters: unbind, tell the listeners, clear the list, release. Listeners receive the
// pointer itself, so the release, which may delete the link, has to come last.
void XIO::xdeleteLink(LinkRole role, XComponent* link)
{
    auto* typed = asLink(link);

    if (typed == nullptr)
        return;

    typed->XdisconnectComponent();
    m_listeners.call([&](XIOListener& listener) {
        if (role == LinkRole::output)
            listener.XoutputLinkDeletedHandler(typed);
        else
            listener.XinOutLinkDeletedHandler(typed);
    });
    XpropagateParentModifiedState(true);

    // Disconnecting took it out of its owner's list; no list may keep it once it is gone.
    xlist(role).removeAllInstancesOf(link);
    xrecomputeConnected();
    xreleaseLink(link);
}

void XIO::XdeleteOutputLinkFromDataModel(XComponent* link)
{
    xdeleteLink(LinkRole::output, link);
}

void XIO::XdeleteInputAndOutputLinkFromDataModel(XComponent* link)
{
    xdeleteLink(LinkRole::inOutSource, link);
}

// ---- binding, pasting, duplicates --------------------------------------------------------------------

bool XIO::XreConnectIOLinks()
{
    // Links are bound from the side that owns them, so an input has nothing to do.
    if (xisInput())
        return true;

    bool result = true;

    // Goes on after a failure, so one bad link does not leave the others unbound; the result is
    // false if any failed.
    for (const auto* links : { &m_outputLinks, &m_inOutSourceLinks })
        for (int i = 0; i < links->size(); ++i)
            if (auto* typed = asLink(links->XgetArray().getUnchecked(i)); typed != nullptr && ! typed->XreConnectLinks())
            {
                if (XLink::XBindingPass::XcountFailure())
                    logError(numbered("XIO::XreConnectIOLinks: Error reconnecting output link number:", i));
                result = false;
            }

    return result;
}

// Makes new links on this point after the model's, for those whose far component was pasted too.
// The two ID arrays run in parallel: the old ID at a position was replaced by the new ID at the
// same position.
bool XIO::XreConnectIOLinksFromPastedObjects(XIO* model, const juce::Array<unsigned short>& oldIDs,
                                             const juce::Array<unsigned short>& newIDs, int dx, int dy)
{
    if (model == nullptr || XgetParent() == nullptr)
        return false;

    if (xisInput())
    {
        // A clone takes over its model's connected flag even when its links were not copied;
        // recomputing makes it tell what this point really holds.
        xrecomputeConnected();
        return true;
    }

    bool result = true;
    const unsigned short ownID = XgetParent()->XgetComponentID();

    const auto paste = [&](const juce::Array<XComponent*>& links, LinkRole role) {
        for (int i = 0; i < links.size(); ++i)
        {
            auto* link = asLink(links.getUnchecked(i));

            if (link == nullptr)
                continue;

            // With old IDs 5, 9 and new IDs 21, 22, a link to component 9 is found at position 1
            // and its copy goes to 22. The point indices at both ends stay as they were.
            const int position = oldIDs.indexOf(link->XgetDestCompID());

            // A link to a component that was not copied is not copied either.
            if (position < 0 || position >= newIDs.size())
                continue;

            auto* created = asLink(role == LinkRole::output
                                       ? XcreateNewOutputLinkWithExistingPosition(ownID, link->XgetSourceIndex(),
                                                                                  newIDs[position], link->XgetDestIndex(),
                                                                                  link, dx, dy)
                                       : XcreateNewInputAndOutputSourceLinkWithExistingPosition(
                                           ownID, link->XgetSourceIndex(), newIDs[position], link->XgetDestIndex(), link, dx, dy));

            if (created == nullptr || ! created->XreConnectLinks())
            {
                logError(numbered("XIO::XreConnectIOLinksFromPastedObjects: Error reconnecting output link number:", i));
                result = false;
            }
        }
    };

    // A copy of the model's lists: the model may be this very point.
    paste(juce::Array<XComponent*>(model->m_outputLinks.XgetArray()), LinkRole::output);
    paste(juce::Array<XComponent*>(model->m_inOutSourceLinks.XgetArray()), LinkRole::inOutSource);
    xrecomputeConnected();
    return result;
}

XIO::XReadingPass::XReadingPass(const char* reader)
{
    // Only the outermost pass sets the reader and clears the counts. A nested one finds depth 1,
    // raises it to 2 and changes nothing else, so its duplicates are added to the same totals.
    if (t_readingPass.depth++ == 0)
        t_readingPass = { 1, reader, 0, 0 };
}

XIO::XReadingPass::~XReadingPass()
{
    // An inner pass ends silently; the last one out tells what was counted and resets the record.
    if (--t_readingPass.depth != 0)
        return;

    // The first C_toldDuplicateRemovals cases had a line each when they occurred, so only the rest
    // is summed up: three beyond the limit give "3 more". At or below the limit the difference is
    // not positive and nothing is logged.
    const juce::int64 untold = t_readingPass.duplicates - C_toldDuplicateRemovals;

    if (untold > 0)
        logError(juce::String(t_readingPass.reader) + ": " + juce::String(untold)
                 + (untold == 1 ? " more duplicate link removed" : " more duplicate links removed"));

    const juce::int64 untoldChildren = t_readingPass.duplicateChildren - C_toldDuplicateRemovals;

    if (untoldChildren > 0)
        logError(juce::String(t_readingPass.reader) + ": " + juce::String(untoldChildren)
                 + (untoldChildren == 1 ? " more child of a duplicate compID added" : " more children of a duplicate compID added"));

    t_readingPass = {};
}

// True tells the caller to log this case. Outside a pass there is no closing summary, so each case
// is told. Inside one, the count is compared before it is raised, which lets exactly the first
// C_toldDuplicateRemovals through.
bool XIO::XReadingPass::XcountDuplicate()
{
    if (t_readingPass.depth == 0)
        return true;

    return t_readingPass.duplicates++ < C_toldDuplicateRemovals;
}

// Works as XcountDuplicate does, with a count and a limit of its own, so many duplicate links do
// not silence the lines about children.
bool XIO::XReadingPass::XcountDuplicateChild()
{
    if (t_readingPass.depth == 0)
        return true;

    return t_readingPass.duplicateChildren++ < C_toldDuplicateRemovals;
}

// Returns true when there was nothing to remove and false when duplicates were found and removed.
// For links 1 to 5 with ends A, B, A, B, A, links 1 and 2 stay and the others go in the order 3,
// 5, 4.
bool XIO::XremoveDuplicateOutputLinks()
{
    // Links with the same ends form a set: the first of a set (as the list runs) stays, and the
    // others go, set after set in the order the sets begin, each set's in list order. One pass
    // through a table keyed by the ends finds them: comparing every link with every later one
    // cost the square of their number, and a file can put hundreds of thousands on one point.
    struct Ends
    {
        unsigned short sourceID;
        int sourceIndex;
        unsigned short destID;
        int destIndex;

        bool operator==(const Ends& other) const
        {
            return sourceID == other.sourceID && sourceIndex == other.sourceIndex && destID == other.destID
                   && destIndex == other.destIndex;
        }
    };
    struct EndsHash
    {
        size_t operator()(const Ends& ends) const
        {
            // Source 3 and destination 7 pack into 0x30007. The casts to uint32_t below keep a
            // negative index within its own half; extended by its sign, a destination index would
            // overwrite the source's bits. Different ends that share a hash are told apart by the
            // comparison above.
            const uint64_t ids = (static_cast<uint64_t>(ends.sourceID) << 16) | ends.destID;
            const uint64_t indices = (static_cast<uint64_t>(static_cast<uint32_t>(ends.sourceIndex)) << 32)
                                     | static_cast<uint32_t>(ends.destIndex);
            return std::hash<uint64_t>()(indices ^ (ids * 0x9E3779B97F4A7C15ull));
        }
    };
    struct Set
    {
        XLink* first;
        std::vector<XLink*> repeats;
    };

    std::vector<Set> sets;
    std::unordered_map<Ends, size_t, EndsHash> setOf;
    std::unordered_set<const XLink*> repeated;

    for (auto* entry : m_outputLinks)
    {
        auto* link = asLink(entry);

        if (link == nullptr)
            continue;

        const Ends ends { link->XgetSourceCompID(), link->XgetSourceIndex(), link->XgetDestCompID(), link->XgetDestIndex() };
        // The value offered is the position the next set will have, so it is right if the ends are
        // new. If they are known, nothing is stored and the position of their set comes back.
        // Positions stay valid when the vector grows, pointers into it would not.
        const auto [found, isNew] = setOf.try_emplace(ends, sets.size());

        if (isNew)
            sets.push_back({ link, {} });
        // The first link listed again is still the one that stays; a repeat listed twice goes once.
        else if (auto& set = sets[found->second]; link != set.first && repeated.insert(link).second)
            set.repeats.push_back(link);
    }

    if (repeated.empty())
    {
        xrecomputeConnected();
        return true;
    }

    XLinkList staying;

    // Entries keep their order, and an entry that is not a link is kept too.
    for (auto* entry : m_outputLinks)
        if (auto* link = asLink(entry); link == nullptr || repeated.count(link) == 0)
            staying.add(entry);

    // Each repeat is let go from a list that holds it alone: unbinding a link looks it up in
    // this point's list and takes it out (recording the removal for undo), which over the whole
    // list would cost its length for every repeat.
    for (const auto& set : sets)
        for (auto* link : set.repeats)
        {
            // The list is empty again before the release, so it never holds a link that may just
            // have been deleted.
            m_outputLinks.clear();
            m_outputLinks.add(link);
            link->XdisconnectComponent();
            m_outputLinks.clear();
            xreleaseLink(link);
            if (XReadingPass::XcountDuplicate())
                logError("XIO::XremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates");
        }

    // Until here the point's list was used for the repeats one at a time; the swap brings back the
    // links that stay.
    m_outputLinks.swapWith(staying);
    xrecomputeConnected();
    return false;
}

// ---- wire tags and loops ---------------------------------------------------------------------------

bool XIO::XcheckLinkTagName(juce::String& name)
{
    // True means that no wire tag of this point uses the name. False can mean that the name is
    // taken or, with a log line, that the point is not an output.
    if (! xisOutput())
    {
        logError("XIO::XcheckLinkTagName: Trying to check name tag for an input point");
        return false;
    }

    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XisWireTag() && typed->XgetWireTagName() == name)
            return false;

    return true;
}

bool XIO::XapplyLinkTagName(juce::String& name)
{
    if (! xisOutput())
    {
        logError("XIO::XapplyLinkTagName: Trying to modify name tag for an input point");
        return false;
    }

    // All wire tags of the point get the name, not just one; links that are not wire tags are left
    // alone.
    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XisWireTag())
            typed->XsetWireTag(true, name);

    return true;
}

// Writes to the name only when it returns true, and then gives the first wire tag in list order.
// Otherwise the caller's text is untouched.
bool XIO::XhasLinkTag(juce::String& name)
{
    if (! xisOutput())
    {
        logError("XIO::XhasLinkTag: Trying to check name tag for an input point");
        return false;
    }

    for (auto* link : m_outputLinks)
        if (auto* typed = asLink(link); typed != nullptr && typed->XisWireTag())
        {
            name = typed->XgetWireTagName();
            return true;
        }

    return false;
}

// One step of a walk that alternates between points and components: an output point follows its
// links, any other point asks its parent component to go on. The arguments are passed along
// unchanged, and the first false ends the walk.
bool XIO::XcheckLinkLoop(XComponent* start, bool flag, unsigned int token)
{
    if (xisOutput())
    {
        for (auto* link : m_outputLinks)
            if (auto* typed = asLink(link); typed != nullptr && ! typed->XcheckLinkLoop(start, flag, token))
                return false;

        return true;
    }

    // An in/out point comes this way too, without following its own links. Without a parent that
    // has connectivity the walk ends here with true.
    if (auto* component = XgetParent() != nullptr ? XgetParent()->XasConnectivity() : nullptr)
        return component->XcheckLinkLoop(start, flag, token);

    return true;
}
