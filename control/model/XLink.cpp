/*
 * A link joins a source point to a destination point and keeps each end as a component ID with a
 * point index; the component pointers are looked up from the IDs when the link is bound. Reading
 * XML fills in the values alone, so XreConnectLinks has to run, with a container within reach,
 * before the links' end points can be found. Binding enters the link in its destination point,
 * while the point that owns it is its parent object. Unbinding, undo and relabelling then work
 * through those points. While a binding pass is open on a thread, repeated failures are counted
 * and summed up at its end instead of being logged one by one.
 */
#include "model/XLink.h"

#include "model/XBaseContainer.h"
#include "model/XConnectivityComponent.h"
#include "model/XElementAttributes.h"
#include "model/XIO.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

// Each of these tags carries the leading space, the attribute name and the opening quote. The
// names must stay equal to the identifiers in XloadXMLAttribute, or a saved value is not found
// again on loading.
const XXMLUtility::XTag XLink::C_linkBehaviorTag(" B=\"");
const XXMLUtility::XTag XLink::C_linkSourceCompIDTag(" SRCID=\"");
const XXMLUtility::XTag XLink::C_linkDestCompIDTag(" DSTID=\"");
const XXMLUtility::XTag XLink::C_linkSourceOutIndexTag(" SRCIDX=\"");
const XXMLUtility::XTag XLink::C_linkDestInIndexTag(" DSTIDX=\"");
const XXMLUtility::XTag XLink::C_linkXStartTag(" SX=\"");
const XXMLUtility::XTag XLink::C_linkYStartTag(" SY=\"");
const XXMLUtility::XTag XLink::C_linkXEndTag(" EX=\"");
const XXMLUtility::XTag XLink::C_linkYEndTag(" EY=\"");
const XXMLUtility::XTag XLink::C_linkTypeTag(" T=\"");
const XXMLUtility::XTag XLink::C_linkIsTagTag(" TAG=\"");
const XXMLUtility::XTag XLink::C_linkTagNameTag(" TAG_N=\"");
// This tag has no quote because a number and a coordinate tag follow it: " P", then 0, then X="
// gives the start of the attribute P0X.
const XXMLUtility::XTag XLink::C_linkPointTag(" P");
const XXMLUtility::XTag XLink::C_linkXCoordTag("X=\"");
const XXMLUtility::XTag XLink::C_linkYCoordTag("Y=\"");

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The binding pass alive on the thread: how deep, who began it, what failed of each kind. */
struct BindingPass
{
    // Passes can nest. The count goes from 0 to 1 for the outermost one, which alone clears the
    // record and reports at its end.
    int depth = 0;
    const char* binder = nullptr;
    // Indexed by XFailure converted to int, in the same order as the wording table in the
    // destructor of XBindingPass.
    juce::int64 failures[3] = { 0, 0, 0 };
};
thread_local BindingPass t_bindingPass;

// Takes null and gives null, also for an object that is no connectivity component, so callers can
// pass a lookup result straight in and test once.
XConnectivityComponent* asConnectivity(XBaseObject* object)
{
    return object != nullptr ? object->XasConnectivity() : nullptr;
}

XIO* asPoint(XBaseObject* object)
{
    return object != nullptr ? object->XasIO() : nullptr;
}

/** The names of the bend points' attributes ("P0X" ... "P5Y") and their tags as written, made
    once: every link of a schematic reads and writes all of them. */
struct BendPointNames
{
    juce::Identifier x[XLink::C_maxBendPoints];
    juce::Identifier y[XLink::C_maxBendPoints];
    juce::String xTag[XLink::C_maxBendPoints];
    juce::String yTag[XLink::C_maxBendPoints];

    BendPointNames()
    {
        for (int i = 0; i < XLink::C_maxBendPoints; ++i)
        {
            x[i] = juce::Identifier("P" + juce::String(i) + "X");
            y[i] = juce::Identifier("P" + juce::String(i) + "Y");
            xTag[i] = XLink::C_linkPointTag + juce::String(i) + XLink::C_linkXCoordTag;
            yTag[i] = XLink::C_linkPointTag + juce::String(i) + XLink::C_linkYCoordTag;
        }
    }
};

// The static is built on the first call, and C++ guarantees a single construction even when two
// threads make that call together.
const BendPointNames& bendPointNames()
{
    static const BendPointNames names;
    return names;
}
} // namespace

void XLink::XobjectInitialize()
{
    m_sourceID = 0;
    m_destID = 0;
    m_sourceIndex = 0;
    m_destIndex = 0;
    m_sourceComponent = nullptr;
    m_destComponent = nullptr;
    m_behavior = OrvaneLinkBehavior_Output;
    m_startX = m_startY = m_endX = m_endY = 0;

    for (int i = 0; i < C_maxBendPoints; ++i)
        m_pointsX[i] = m_pointsY[i] = 0;

    m_linkType = 0;
    m_numberOfPoints = 0;
    m_positioned = false;
    m_wireTag = false;
    m_tagName.clear();
    XComponent::XobjectInitialize();
}

// Copies values but not the pointers to the end components. A fresh copy is therefore unbound, and
// a target that is already bound keeps its bindings, which XundoRestoreSavedState relies on when
// it writes saved values into the live link.
void XLink::XobjectClone(XBaseObject* target, bool flag)
{
    XComponent::XobjectClone(target, flag);

    auto* link = dynamic_cast<XLink*>(target);

    if (link == nullptr)
    {
        logError("XLink::XobjectClone: Invalid object type!");
        return;
    }

    link->m_sourceID = m_sourceID;
    link->m_destID = m_destID;
    link->m_sourceIndex = m_sourceIndex;
    link->m_destIndex = m_destIndex;
    link->m_behavior = m_behavior;
    XcopyLinkPosition(link);
    link->m_wireTag = m_wireTag;
    link->m_tagName = m_tagName;
}

// ---- XML -----------------------------------------------------------------------------------------

bool XLink::XloadXML(const juce::XmlElement* element)
{
    return XComponent::XloadXML(element);
}

// An attribute that is missing reads as 0 or as empty text. This is the counterpart of
// xgatherXMLAttributes, which leaves out zeros and empty names, so the two have to change
// together.
bool XLink::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XComponent::XloadXMLAttribute(element))
        return false;

    // Every link of a file reads these, most of them left out: names made once, one walk of a
    // small element.
    static const struct
    {
        juce::Identifier behavior { "B" }, sourceID { "SRCID" }, destID { "DSTID" }, sourceIndex { "SRCIDX" }, destIndex { "DSTIDX" },
            startX { "SX" }, startY { "SY" }, endX { "EX" }, endY { "EY" }, wireTag { "TAG" }, tagName { "TAG_N" }, linkType { "T" };
    } names;
    const XElementAttributes attributes(*element);
    m_behavior = static_cast<OrvaneLinkBehavior>(attributes.XgetInt(names.behavior, 0));
    // Component IDs are 16 bits wide, and 0 means that the end names no component, which is how
    // XreConnectLinks and XreObtainSourceIOObject treat it.
    m_sourceID = static_cast<unsigned short>(attributes.XgetInt(names.sourceID, 0));
    m_destID = static_cast<unsigned short>(attributes.XgetInt(names.destID, 0));
    m_sourceIndex = attributes.XgetInt(names.sourceIndex, 0);
    m_destIndex = attributes.XgetInt(names.destIndex, 0);
    m_startX = attributes.XgetInt(names.startX, 0);
    m_startY = attributes.XgetInt(names.startY, 0);
    m_endX = attributes.XgetInt(names.endX, 0);
    m_endY = attributes.XgetInt(names.endY, 0);
    m_wireTag = attributes.XgetString(names.wireTag) == XXMLUtility::C_strue;
    m_tagName = attributes.XgetString(names.tagName);
    // Set through the setter because the number of bend points is not stored in the file but
    // follows from the type: T="3" gives 4 points.
    XsetLinkType(attributes.XgetInt(names.linkType, 0));
    m_positioned = false;

    const auto& bendNames = bendPointNames();

    for (int i = 0; i < C_maxBendPoints; ++i)
    {
        m_pointsX[i] = attributes.XgetInt(bendNames.x[i], 0);
        m_pointsY[i] = attributes.XgetInt(bendNames.y[i], 0);
        // One bend coordinate other than 0 is enough to mark the link as positioned. The start and
        // end points do not count, and a link whose bend coordinates are all 0 stays unpositioned.
        m_positioned = m_positioned || m_pointsX[i] != 0 || m_pointsY[i] != 0;
    }

    return true;
}

bool XLink::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return xupdateElementXML({}, stream, flag1, flag2, flag3);
}

// The element must have a name that the owning point reads back. A link of a kind keeps its own
// name if the point names no link element or the same one; otherwise the point's name wins. A
// plain link, with an empty kindName, takes the point's name, and the old link element name is the
// last resort when both are empty.
bool XLink::xupdateElementXML(const juce::String& kindName, juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const XIO* point = asPoint(XgetParent());
    const juce::String& pointName = point != nullptr ? XIO::XgetLinkElementName(point->XgetLinkObjectID()) : kindName;
    const juce::String& name = kindName.isNotEmpty() && (pointName.isEmpty() || pointName == kindName)
                                   ? kindName
                                   : (pointName.isNotEmpty() ? pointName : XIO::C_oldLinkElementName);
    // The parts are chained, so the first write that fails stops the rest and the end tag is not
    // written after a failed body.
    return XXMLUtility::XappendElementStart(stream, name) && XComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendElementEndOnNewLine(stream, name);
}

bool XLink::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // XwriteOut stands first so that it runs even when gathering failed: what was collected up to
    // then is still written, and the result is false all the same.
    return writer.XwriteOut() && gathered;
}

bool XLink::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    // The pairs hold references to the static tags, so no tag text is copied for each link
    // written.
    const std::pair<const XXMLUtility::XTag&, int> numbers[] = { { C_linkBehaviorTag, static_cast<int>(m_behavior) },
                                                             { C_linkSourceCompIDTag, m_sourceID },
                                                             { C_linkDestCompIDTag, m_destID },
                                                             { C_linkSourceOutIndexTag, m_sourceIndex },
                                                             { C_linkDestInIndexTag, m_destIndex },
                                                             { C_linkXStartTag, m_startX },
                                                             { C_linkYStartTag, m_startY },
                                                             { C_linkXEndTag, m_endX },
                                                             { C_linkYEndTag, m_endY },
                                                             { C_linkTypeTag, m_linkType } };
    for (const auto& number : numbers)
        writer.XaddNonZeroNumberAttribute(number.first, number.second);

    if (m_wireTag)
        writer.XaddTextAttribute(C_linkIsTagTag, XXMLUtility::C_strue);

    if (m_tagName.isNotEmpty())
        writer.XaddTextAttribute(C_linkTagNameTag, m_tagName);

    // All bend slots are written, not just those the link type uses, so coordinates in spare slots
    // survive saving and loading.
    const auto& names = bendPointNames();

    for (int i = 0; i < C_maxBendPoints; ++i)
    {
        writer.XaddNonZeroNumberAttribute(names.xTag[i], m_pointsX[i]);
        writer.XaddNonZeroNumberAttribute(names.yTag[i], m_pointsY[i]);
    }

    return true;
}

// ---- ends, drawing --------------------------------------------------------------------------------

void XLink::XgetConnectivityInfo(unsigned short& sourceID, int& sourceIndex, unsigned short& destID, int& destIndex) const
{
    sourceID = m_sourceID;
    sourceIndex = m_sourceIndex;
    destID = m_destID;
    destIndex = m_destIndex;
}

void XLink::XgetLinkDataInfo(OrvaneLinkBehavior& behavior, OrvaneLinkType& type, int& startX, int& startY, int& endX,
                             int& endY) const
{
    behavior = m_behavior;
    type = m_linkType;
    startX = m_startX;
    startY = m_startY;
    endX = m_endX;
    endY = m_endY;
}

// Two links count as the same when both ends match in ID and index; behaviour, drawing and tag
// name play no part. Direction matters: component 3, point 0 to component 5, point 1 is not the
// same link as the reverse.
bool XLink::XisSameLink(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex) const
{
    return m_sourceID == sourceID && m_sourceIndex == sourceIndex && m_destID == destID && m_destIndex == destIndex;
}

bool XLink::XisSameLink(const XLink* other) const
{
    return other != nullptr && XisSameLink(other->m_sourceID, other->m_sourceIndex, other->m_destID, other->m_destIndex);
}

// An unchanged index returns early, so no update callback is raised for it. The method changes the
// number alone and does not move the link from one point to another.
void XLink::XsetSourceIndex(int index)
{
    if (index == m_sourceIndex)
        return;

    m_sourceIndex = index;
    XinvokeDataModelUpdatedCallback();
}

// xunbindDestination finds the point by this index, so at that time the index has to name the
// point that holds the link.
void XLink::XsetDestIndex(int index)
{
    if (index == m_destIndex)
        return;

    m_destIndex = index;
    XinvokeDataModelUpdatedCallback();
}

// Unlike the index setters, the drawing setters raise no update callback.
void XLink::XsetStartPoint(int x, int y)
{
    m_startX = x;
    m_startY = y;
}

void XLink::XsetEndPoint(int x, int y)
{
    m_endX = x;
    m_endY = y;
}

// An index outside the bend slots is ignored. Neither the number of points in use nor the
// positioned flag changes here.
void XLink::XsetPoints(int index, int x, int y)
{
    if (index < 0 || index >= C_maxBendPoints)
        return;

    m_pointsX[index] = x;
    m_pointsY[index] = y;
}

// Types 2, 3 and 4 have 2, 4 and 6 bend points; any other type has none.
void XLink::XsetLinkType(OrvaneLinkType type)
{
    m_linkType = type;
    m_numberOfPoints = type == 2 ? 2 : (type == 3 ? 4 : (type == 4 ? 6 : 0));
}

// The reverse of XsetLinkType, except that types 0 and 1 both stand for no bend points: setting
// type 0 gives a count of 0, and setting a count of 0 gives type 1. A count other than 0, 2, 4 or
// 6 is kept as given, with type 0.
void XLink::XsetNumberOfPoints(int count)
{
    m_numberOfPoints = count;
    m_linkType = count == 0 ? 1 : (count == 2 ? 2 : (count == 4 ? 3 : (count == 6 ? 4 : 0)));
}

// Switching the tag off clears the name whatever text is passed, so no leftover name gets saved.
// The callback is raised even when nothing changed.
void XLink::XsetWireTag(bool wireTag, const juce::String& name)
{
    m_wireTag = wireTag;
    m_tagName = wireTag ? name : juce::String();
    XinvokeDataModelUpdatedCallback();
}

void XLink::XcopyLinkPosition(XLink* target) const
{
    XcopyLinkPositionWithOffset(target, 0, 0);
}

void XLink::XcopyLinkPositionWithOffset(XLink* target, int dx, int dy) const
{
    if (target == nullptr)
        return;

    target->m_startX = m_startX + dx;
    target->m_startY = m_startY + dy;
    target->m_endX = m_endX + dx;
    target->m_endY = m_endY + dy;

    // Only the bend points in use move with the drawing.
    for (int i = 0; i < C_maxBendPoints; ++i)
    {
        // Shifting the unused slots would turn their zeros into real values. A straight link
        // copied with dx = 10 would then be saved with P0X="10" and be read back as positioned.
        const bool moves = i < m_numberOfPoints;
        target->m_pointsX[i] = m_pointsX[i] + (moves ? dx : 0);
        target->m_pointsY[i] = m_pointsY[i] + (moves ? dy : 0);
    }

    target->m_linkType = m_linkType;
    target->m_numberOfPoints = m_numberOfPoints;
    target->m_positioned = m_positioned;
}

// ---- binding ------------------------------------------------------------------------------------------

XComponent* XLink::XgetContainerComponent()
{
    // The parent is asked first; the stored container serves a link without a parent component,
    // the state XdetachFromPoint sets up.
    if (auto* parent = xparentComponent())
        return parent->XgetContainerComponent();

    return m_containerComponent;
}

XBaseContainer* XLink::xcontainer()
{
    auto* container = XgetContainerComponent();
    return container != nullptr ? container->XasContainer() : nullptr;
}

// With the parent gone, XgetContainerComponent falls back on the container stored here, so the
// link can still look up its ends by ID.
void XLink::XdetachFromPoint(XComponent* container)
{
    xreParentObject(nullptr);
    m_containerComponent = container;
}

XIO* XLink::XgetSourceIOObject() const
{
    auto* component = asConnectivity(m_sourceComponent);

    if (component == nullptr)
        return nullptr;

    // For an in/out link the source index counts among the component's input points, as its
    // destination index does; for other links it counts among the output points. Changing
    // m_behavior on a bound link therefore changes which point the same index means.
    return m_behavior == OrvaneLinkBehavior_InputOutput ? component->XgetInputPoint(m_sourceIndex)
                                                        : component->XgetOutputPoint(m_sourceIndex);
}

XIO* XLink::XgetDestinationIOObject() const
{
    auto* component = asConnectivity(m_destComponent);
    return component != nullptr ? component->XgetInputPoint(m_destIndex) : nullptr;
}

int XLink::XgetSourceIOBehavior() const
{
    auto* point = XgetSourceIOObject();
    // An end that is not bound, or whose index matches no point, gives C_noPointBehavior, so
    // callers need no null check of their own.
    return point != nullptr ? static_cast<int>(point->XgetPointBehavior()) : C_noPointBehavior;
}

int XLink::XgetDestIOBehavior() const
{
    auto* point = XgetDestinationIOObject();
    return point != nullptr ? static_cast<int>(point->XgetPointBehavior()) : C_noPointBehavior;
}

XLink::XBindingPass::XBindingPass(const char* binder)
{
    // An inner pass just raises the depth and keeps the outer pass's binder name and counts. For
    // the outermost pass the record is cleared first, which also wipes the depth, hence the second
    // assignment of 1.
    if (t_bindingPass.depth++ == 0)
    {
        t_bindingPass = {};
        t_bindingPass.depth = 1;
        t_bindingPass.binder = binder;
    }
}

XLink::XBindingPass::~XBindingPass()
{
    if (--t_bindingPass.depth != 0)
        return;

    // In the order their lines come: a link's, then its point's, then its component's.
    static const char* const counted[][2] = { { " more link could not be bound", " more links could not be bound" },
                                              { " more point could not be bound", " more points could not be bound" },
                                              { " more component could not be bound", " more components could not be bound" } };

    for (int kind = 0; kind < 3; ++kind)
    {
        // Counts what was held back. If the limit were 5, 8 failed links would leave 3 and give "3
        // more links could not be bound", 6 would give the singular form, and 5 or fewer would add
        // no line.
        const juce::int64 untold = t_bindingPass.failures[kind] - C_toldBindingFailures;

        if (untold > 0)
            logError(juce::String(t_bindingPass.binder) + ": " + juce::String(untold) + counted[kind][untold == 1 ? 0 : 1]);
    }

    t_bindingPass = {};
}

// Asks without counting: XreConnectLinks uses it to decide on its log line, and the count rises
// only through XcountFailure. Code that binds links in a pass has to call that for each failure,
// or the limit is never reached. Outside a pass every failure is told.
bool XLink::XBindingPass::XtellsFailure()
{
    return t_bindingPass.depth == 0 || t_bindingPass.failures[static_cast<int>(XFailure::link)] < C_toldBindingFailures;
}

bool XLink::XBindingPass::XcountFailure(XFailure kind)
{
    if (t_bindingPass.depth == 0)
        return true;

    // The old count is compared before it is raised. With a limit of 2, three calls return true,
    // true and false, while the count reaches 3 for the closing line.
    return t_bindingPass.failures[static_cast<int>(kind)]++ < C_toldBindingFailures;
}

// Returns false when the destination component is found but does not take the link. Without a
// container, a destination ID or a component of that ID there is nothing to connect and the result
// is true, so true alone does not prove that the link is bound.
bool XLink::XreConnectLinks()
{
    auto* container = xcontainer();

    if (container == nullptr)
        return true;

    // For the source just the component pointer is recorded, and a source that is not found is
    // passed over. A different component than before gives a warning but still replaces the old
    // one.
    if (m_sourceID != 0)
        if (auto* source = asConnectivity(container->XgetChildComponent(m_sourceID)))
        {
            if (m_sourceComponent != nullptr && m_sourceComponent != source)
                XLogger::Xlog(XLOG_WARNING, "XLink::XreConnectLinks: Reconnecting with a different source object");

            m_sourceComponent = source;
        }

    auto* destination = m_destID != 0 ? asConnectivity(container->XgetChildComponent(m_destID)) : nullptr;

    if (destination == nullptr)
        return true;

    if (m_destComponent != nullptr && m_destComponent != destination)
        XLogger::Xlog(XLOG_WARNING, "XLink::XreConnectLinks: Reconnecting with a different destination object");

    auto* point = destination->XgetInputPoint(m_destIndex);
    const juce::String id(m_destID);

    if (point == nullptr)
    {
        // Inside a pass the log line may be held back, but the failure is returned either way so
        // that the caller can count it.
        if (XBindingPass::XtellsFailure())
            logError("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :" + id);
        return false;
    }

    // The destination point's own behaviour picks the way in, not the behaviour of the link. An
    // output link can thus end up among an in/out point's destination links, which
    // xunbindDestination has to allow for.
    if (point->XgetPointBehavior() == OrvaneIOBehavior_Input)
    {
        if (! destination->XconnectInputPoint(m_destIndex, this))
        {
            if (XBindingPass::XtellsFailure())
                logError("XLink::XreConnectLinks: Error connecting inputs for destination object :" + id);
            return false;
        }
    }
    else if (point->XgetPointBehavior() == OrvaneIOBehavior_InputOutput)
    {
        if (! destination->XconnectInOutDestPoint(m_destIndex, this))
        {
            if (XBindingPass::XtellsFailure())
                logError("XLink::XreConnectLinks: Error connecting inout for destination object :" + id);
            return false;
        }
    }
    else
    {
        if (XBindingPass::XtellsFailure())
            logError("XLink::XreConnectLinks: Invlid type. Error connecting inputs for destination object :" + id);
        return false;
    }

    // Recorded once the point has accepted the link; a failed attempt leaves the earlier pointer
    // as it was.
    m_destComponent = destination;
    return true;
}

// The values are set first because XreConnectLinks works from them. They stay set when it fails,
// so the caller must not treat the link as usable after false. The link needs a container within
// reach beforehand, or nothing gets bound although the result is true.
bool XLink::XinitializeNewLink(OrvaneLinkBehavior behavior, unsigned short sourceID, int sourceIndex,
                               unsigned short destID, int destIndex)
{
    m_behavior = behavior;
    m_sourceID = sourceID;
    m_sourceIndex = sourceIndex;
    m_destID = destID;
    m_destIndex = destIndex;
    m_linkType = 0;

    if (! XreConnectLinks())
    {
        logError("XLink::XinitializeNewLink: Error connecting link! Abourt link add");
        return false;
    }

    return true;
}

// Finds the source point afresh from the container and makes it the link's parent. The container
// is fetched first since it may be reached through the old parent, and m_sourceComponent is set
// before XgetSourceIOObject, which reads it. A missing container or an ID of 0 gives null without
// a log line.
XIO* XLink::XreObtainSourceIOObject()
{
    auto* container = xcontainer();

    if (container == nullptr || m_sourceID == 0)
        return nullptr;

    auto* source = asConnectivity(container->XgetChildComponent(m_sourceID));

    if (source == nullptr)
    {
        logError("XLink::XreObtainSourceDestintaionIOObject: Source Component Not found for ID :" + juce::String(m_sourceID));
        return nullptr;
    }

    m_sourceComponent = source;
    XIO* point = XgetSourceIOObject();
    xreParentObject(point);
    return point;
}

bool XLink::xunbindDestination()
{
    auto* destination = asConnectivity(m_destComponent);

    if (destination == nullptr)
        return false;

    // Unbound as the destination point took it (by its own behaviour, as its input link or
    // among its in/out destination links), not by the link's kind: a link of the other kind
    // (an output link read into an in/out point) would else stay with the point after it was
    // deleted.
    const XIO* point = destination->XgetInputPoint(m_destIndex);
    // The link's own behaviour decides only when the point is not found or holds the link in
    // neither place.
    bool heldAsInOut = m_behavior == OrvaneLinkBehavior_InputOutput;

    if (point != nullptr && point->XgetInputLink() == this)
        heldAsInOut = false;
    else if (point != nullptr && point->XholdsInOutDestLink(this))
        heldAsInOut = true;

    const bool done = heldAsInOut ? destination->XdisconnectInOutDestPoint(m_destIndex, this)
                                  : destination->XdisconnectInputPoint(m_destIndex, this);
    // Cleared even when the disconnect failed, so a second call finds nothing bound and returns
    // false.
    m_destComponent = nullptr;
    return done;
}

bool XLink::xunbindSource()
{
    auto* source = asConnectivity(m_sourceComponent);
    // Looked up while m_sourceComponent is still set, since the lookup goes through that pointer.
    XIO* sourcePoint = XgetSourceIOObject();
    bool done = false;

    // Only the point that holds the link is asked to let it go.
    if (source != nullptr && sourcePoint != nullptr
        && (sourcePoint->XholdsOutputLink(this) || sourcePoint->XholdsInOutSourceLink(this)))
        done = m_behavior == OrvaneLinkBehavior_InputOutput ? source->XdisconnectInOutSourcePoint(m_sourceIndex, this)
                                                            : source->XdisconnectOutputPoint(m_sourceIndex, this);

    m_sourceComponent = nullptr;

    // The point that owns the link lets it go whatever the ends said: a link read with source
    // values that name another point (or none) is still in its owner's list.
    if (auto* owner = asPoint(XgetParent()))
    {
        // If the disconnect above already took the link out of its owner, neither test holds and
        // the earlier result stands. Otherwise the owner's answer replaces it.
        if (owner->XholdsOutputLink(this))
            done = owner->XremoveOutputLink(this);
        else if (owner->XholdsInOutSourceLink(this))
            done = owner->XremoveInOutSourceLink(this);
    }

    return done;
}

// Shared by both ends, with the unbinding step passed as a member function pointer. An end that
// was not bound returns false without a log line, so callers cannot tell that case from a failed
// removal by the result alone.
bool XLink::xdisconnectEnd(const XComponent* bound, bool (XLink::*unbind)(), const char* failure)
{
    if (bound == nullptr)
        return false;

    if ((this->*unbind)())
        return true;

    logError(failure);
    return false;
}

bool XLink::xdisconnectSource()
{
    return xdisconnectEnd(m_sourceComponent, &XLink::xunbindSource, "XLink::xdisconnectSource: Error removing source connection of link");
}

bool XLink::xdisconnectDestination()
{
    return xdisconnectEnd(m_destComponent, &XLink::xunbindDestination,
                          "XLink::xdisconnectDestination: Error removing destination connection of link");
}

// The results are ignored because either end may be unbound, which is no error when the whole link
// is being let go.
void XLink::XdisconnectComponent()
{
    xunbindDestination();
    xunbindSource();
}

// ---- undo ---------------------------------------------------------------------------------------------

bool XLink::XisSameUndoLink(const XBaseObject* other) const
{
    // An object that is no link becomes null in the cast, and XisSameLink answers false for null.
    return XisSameLink(dynamic_cast<const XLink*>(other));
}

void XLink::XundoRestoreSavedState(XBaseContainer& container)
{
    // The copy was made with the point of the live link as its parent, which may have gone
    // since: it looks for its source point from the container alone.
    XdetachFromPoint(dynamic_cast<XComponent*>(&container));
    XIO* point = XreObtainSourceIOObject();

    if (point == nullptr)
    {
        logError("XUndoableContainer::XperformUndoAction: Error modify link object. Abort undo");
        return;
    }

    // The live link is the one between the same ends in the list that the source point's
    // behaviour gives; none found, nothing changes.
    XLink* live = nullptr;

    if (point->XgetPointBehavior() == OrvaneIOBehavior_Output)
        live = container.XgetOutputLinkComponent(m_sourceID, m_sourceIndex, m_destID, m_destIndex);
    else if (point->XgetPointBehavior() == OrvaneIOBehavior_InputOutput)
        live = container.XgetInputAndOutputLinkComponent(m_sourceID, m_sourceIndex, m_destID, m_destIndex);
    else
    {
        logError("XUndoableContainer::XperformUndoAction: Error modify link object. Inavlid IO type. Abort undo");
        return;
    }

    if (live == nullptr)
        return;

    // The saved values go into the live link. Its end pointers are not touched by the clone and
    // still fit, because the link was found by the same IDs and indices.
    XobjectClone(live, false);
    live->XinvokeDataModelUpdatedCallback();
}

bool XLink::XundoReconnectRemoved()
{
    XIO* point = XreObtainSourceIOObject();

    if (point == nullptr)
    {
        logError("XUndoableContainer::XperformUndoAction: Error add link object. Abort undo");
        return false;
    }

    // The source point's behaviour selects the list that takes the link back; a null answer from
    // the point is reported as failure.
    if (point->XgetPointBehavior() == OrvaneIOBehavior_Output)
        return point->XreConnectRemovedOutputLink(this) != nullptr;

    if (point->XgetPointBehavior() == OrvaneIOBehavior_InputOutput)
        return point->XreConnectRemovedInputAndOutputLink(this) != nullptr;

    logError("XUndoableContainer::XperformUndoAction: Error add link object. Inavlid IO type. Abort undo");
    return false;
}

void XLink::XundoRemoveAdded()
{
    // The link of an add entry still lives in its source point, which deletes it.
    auto* point = asPoint(XgetParent());

    if (point == nullptr)
    {
        logError("XUndoableContainer::XperformUndoAction: Error delete link object. Abort undo");
        return;
    }

    // The point deletes this link in the call, so nothing after it may touch a member of the link.
    if (point->XgetPointBehavior() == OrvaneIOBehavior_Output)
        point->XdeleteOutputLinkFromDataModel(this);
    else if (point->XgetPointBehavior() == OrvaneIOBehavior_InputOutput)
        point->XdeleteInputAndOutputLinkFromDataModel(this);
    else
        logError("XUndoableContainer::XperformUndoAction: Error deleting link object. Inavlid IO type. Abort undo");
}

// ---- loops, tags, labels, properties ---------------------------------------------------------------------

bool XLink::XcheckLinkLoop(XComponent* start, bool flag, unsigned int token)
{
    // The walk goes from source to destination. A link with no bound destination leads nowhere and
    // returns true; otherwise the destination component carries on with the same start and token.
    auto* destination = asConnectivity(m_destComponent);
    return destination == nullptr || destination->XcheckLinkLoop(start, flag, token);
}

// Both ends must be bound, an output point on one side and an input point on the other, so a link
// that touches an in/out point gets no wire tag.
bool XLink::XsupportWireTag() const
{
    return XgetSourceIOBehavior() == OrvaneIOBehavior_Output && XgetDestIOBehavior() == OrvaneIOBehavior_Input;
}

bool XLink::XcheckLinkTagName(juce::String& name)
{
    auto* point = XgetSourceIOObject();
    auto* container = xcontainer();
    // The container does the check and is told which source point asks for the name. Without a
    // bound source or a container the name is refused.
    return point != nullptr && container != nullptr && container->XcheckLinkTagName(name, point);
}

// Passed to the source point, not stored here: this link's own tag fields are set by XsetWireTag.
bool XLink::XapplyLinkTagName(juce::String& name)
{
    auto* point = XgetSourceIOObject();
    return point != nullptr && point->XapplyLinkTagName(name);
}

bool XLink::XsourceHasLinkTag(juce::String& name)
{
    auto* point = XgetSourceIOObject();
    return point != nullptr && point->XhasLinkTag(name);
}

// Labels travel from source to destination. The sender passed in is left unnamed and unused,
// because the destination point takes its place for the next step. A link without a destination
// has nobody to object and returns true.
bool XLink::XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent*, XComponent* origin,
                                                        juce::String& label, juce::String& reason)
{
    auto* point = xdestinationPoint();
    return point == nullptr || point->XtriggerConnectivityComponentCheckLabelName(propagate, point, origin, label, reason);
}

bool XLink::XtriggerConnectivityComponentLabelChange(bool propagate, XComponent*, XComponent* origin, bool flag,
                                                     juce::String& label)
{
    auto* point = xdestinationPoint();

    if (point == nullptr)
        return true;

    // A refusal further on is handed back at once, and the update callback below is skipped.
    if (! point->XtriggerConnectivityComponentLabelChange(propagate, point, origin, flag, label))
        return false;

    point->XtriggerSizableComponentDataModelUpdatedCallback();
    return true;
}

bool XLink::XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent*, XComponent* origin,
                                                                   juce::String& label)
{
    auto* point = xdestinationPoint();
    return point == nullptr || point->XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, point, origin, label);
}

bool XLink::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // A label is listed only when its end can be found, so an unbound link shows fewer properties.
    if (auto* source = XgetSourceIOObject())
        list.XaddPropertyData(static_cast<OrvanePropertyID>(35), flag1, juce::var(source->XgetPointLabel()));

    if (auto* destination = xdestinationPoint())
    {
        list.XaddPropertyData(static_cast<OrvanePropertyID>(36), flag1, juce::var(destination->XgetPointLabel()));
        // Listed with empty text, since it stands for both ends and their labels may differ.
        list.XaddPropertyData(static_cast<OrvanePropertyID>(37), flag1, juce::var(juce::String()));
    }

    if (m_wireTag)
        list.XaddPropertyData(static_cast<OrvanePropertyID>(199), flag1, juce::var(m_tagName));

    return true;
}

// Works in two modes. With checkOnly nothing is changed, and the point may refuse and give a
// reason. Otherwise the label is changed, then the follow-up processing runs on the new label, and
// the update callback comes last. The point is passed as its own sender and origin, which makes it
// the start of the spread.
bool XLink::xrelabel(XIO* point, bool propagate, juce::String& text, juce::String& reason, bool checkOnly)
{
    if (checkOnly)
        return point->XtriggerConnectivityComponentCheckLabelName(propagate, point, point, text, reason);

    point->XtriggerConnectivityComponentLabelChange(propagate, point, point, false, text);
    point->XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, point, point, text);
    point->XtriggerSizableComponentDataModelUpdatedCallback();
    return true;
}

bool XLink::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // A property that the base class handles ends here and does not reach the two ends.
    if (XComponent::XupdatePropertyAttributes(id, value))
        return true;

    juce::String text = value.toString();
    juce::String reason;
    XIO* source = XgetSourceIOObject();
    XIO* destination = xdestinationPoint();

    // Each end renamed on its own (35, 36), or one text for both ends that the destination
    // passes on along its links (37).
    struct End
    {
        XIO* point;
        bool propagate;
    };
    // The ends to rename are gathered first so that checking and changing run over the same list.
    // ID 37 gives two entries, the source without passing on and the destination with it; an ID
    // whose end is not bound returns false and changes nothing.
    juce::Array<End> ends;

    if (id == 35 && source != nullptr)
        ends.add({ source, false });
    else if (id == 36 && destination != nullptr)
        ends.add({ destination, false });
    else if (id == 37 && source != nullptr && destination != nullptr)
        ends.addArray({ End { source, false }, End { destination, true } });
    else
        return false;

    // Every end is checked before the first is changed. For ID 37 a refusal by the destination
    // therefore leaves the source's label as it was.
    for (const auto& end : ends)
        if (! xrelabel(end.point, end.propagate, text, reason, true))
        {
            xshowWarningMessage(reason);
            return false;
        }

    for (const auto& end : ends)
        xrelabel(end.point, end.propagate, text, reason, false);

    // Reached after the ends have been relabelled; a refused or unknown property returns earlier
    // and does not mark the parents as modified.
    XpropagateParentModifiedState(true);
    return true;
}

void XLink::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                         int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        logError("XLink::XfillBOMList: null bomData");
        return;
    }

    XComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
    // Set after the base call, so added comes back true whatever the base left in it. With a null
    // record the method has already returned and added is unchanged.
    added = true;
}
