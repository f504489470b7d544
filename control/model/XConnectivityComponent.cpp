/*
 * Manages the input and output points of a component: it owns them, builds them from XML or by
 * count, and hands link requests on to them. Each side has a list and a separate count, which may
 * disagree after the attributes are read, so the loops take the smaller of the two. In/out points
 * live in the input list. Loading reads the attributes, fills the lists in one of two layouts, and
 * then tidies links, numbers the Dante points and, without the offset flag, lays the points out
 * again. Laying out is left to subclasses through XreConstructIOPointsFromDefinition, which
 * cloning, loading and changing the object ID all call.
 */
#include "model/XConnectivityComponent.h"

#include "model/XElementAttributes.h"
#include "model/XLink.h"

#include "definitions/XConnectivityObjectDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <memory>

// These tags hold the leading space and the opening quote; XloadXMLAttribute uses the bare names,
// which have to match them.
const XXMLUtility::XTag XConnectivityComponent::C_numInPointTag(" NUM_IN_IO=\"");
const XXMLUtility::XTag XConnectivityComponent::C_numOutPointTag(" NUM_OUT_IO=\"");
const XXMLUtility::XTag XConnectivityComponent::C_chOffsetDoneTag(" CH_OFFSET_DONE=\"");
const XXMLUtility::XTag XConnectivityComponent::C_inOffsetTag(" IN_OFFSET=\"");
const XXMLUtility::XTag XConnectivityComponent::C_outOffsetTag(" OUT_OFFSET=\"");

namespace
{
// The kind of point that xsetNumberOfConnection creates when a side grows by count alone.
constexpr OrvaneObjectID C_plainPointObjectID = 80000;
constexpr int C_maxPoints = XIO::C_maxPointsPerSide;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The points of a side that the loops visit: below the count, the list size and 256. */
int visited(const juce::Array<XIO*>& points, int count)
{
    // With a count of 300 and a list of 40 the answer is 40. A negative count read from a file
    // comes through as negative, and the loops then do nothing.
    return std::min({ count, points.size(), C_maxPoints });
}

/** The object as a point, as its class answers it: every point a block loads is asked. */
XIO* asPoint(XBaseObject* object)
{
    return object != nullptr ? object->XasIO() : nullptr;
}
} // namespace

// The lists own their points. The whole lists are walked here, not the counted part, so that
// points beyond the count are freed too; deleting a null entry does nothing.
XConnectivityComponent::~XConnectivityComponent()
{
    for (auto* point : m_inputs)
        delete point;

    for (auto* point : m_outputs)
        delete point;
}

// Visits the inputs first and then the outputs, each by rising index, passing over missing points.
// XupdateXML gets the order of the points in the file from this. The visitor cannot end the walk,
// so one that wants to stop has to ignore the remaining points itself.
template <class Visit>
void XConnectivityComponent::xforEachPoint(Visit&& visit) const
{
    for (const auto* side : { &m_inputs, &m_outputs })
    {
        const int count = visited(*side, side == &m_inputs ? m_numInputs : m_numOutputs);

        for (int i = 0; i < count; ++i)
            if (auto* point = side->getUnchecked(i))
                visit(*point);
    }
}

void XConnectivityComponent::XobjectInitialize()
{
    m_numInputs = 0;
    m_numOutputs = 0;
    m_inputOffset = 0;
    m_outputOffset = 0;
    m_offsetDone = false;
    m_inputs.clear();
    m_outputs.clear();
    // Without name tables xsideOfElement recognises no element at all, so a subclass has to set
    // its tables after this call and before anything is loaded.
    m_inputNames = m_outputNames = m_inOutNames = nullptr;
    m_nameCount = 0;
    XNamedComponent::XobjectInitialize();
}

// The pointers are kept, not the strings, so the tables have to outlive the component. Each table
// needs at least count entries, since xsideOfElement reads all three with the same index.
void XConnectivityComponent::xsetElementNameTables(const juce::String* inputs, const juce::String* outputs,
                                                   const juce::String* inOuts, int count)
{
    m_inputNames = inputs;
    m_outputNames = outputs;
    m_inOutNames = inOuts;
    m_nameCount = count;
}

void XConnectivityComponent::XgetElementNameTables(const juce::String*& inputs, const juce::String*& outputs,
                                                   const juce::String*& inOuts, int& count) const
{
    inputs = m_inputNames;
    outputs = m_outputNames;
    inOuts = m_inOutNames;
    count = m_nameCount;
}

// Changes the numbers alone. The lists stay as they are, and a count above the list size adds no
// points.
void XConnectivityComponent::xsetPointCounts(int inputs, int outputs)
{
    m_numInputs = inputs;
    m_numOutputs = outputs;
}

// Besides storing the offsets this marks them as done: the flag is then saved, and the next load
// keeps the points it reads without laying them out again.
void XConnectivityComponent::xsetChannelOffsets(int inputOffset, int outputOffset)
{
    m_inputOffset = inputOffset;
    m_outputOffset = outputOffset;
    m_offsetDone = true;
}

void XConnectivityComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XNamedComponent::XobjectClone(target, flag);

    auto* component = dynamic_cast<XConnectivityComponent*>(target);

    if (component == nullptr)
    {
        logError("XConnectivityComponent::XobjectClone: Invalid object type!");
        return;
    }

    // Tables and counts have to be in the target before it builds its points, as the virtual call
    // below may use them.
    component->xsetElementNameTables(m_inputNames, m_outputNames, m_inOutNames, m_nameCount);
    component->m_numInputs = m_numInputs;
    component->m_numOutputs = m_numOutputs;
    component->m_offsetDone = m_offsetDone;
    // The target makes points of its own; the source's points are never shared, because each
    // component deletes the points in its lists.
    component->XreConstructIOPointsFromDefinition();

    const auto clonePoints = [flag](const juce::Array<XIO*>& from, int count, const juce::Array<XIO*>& into) {
        // Points are paired by index, and the shorter side sets the limit. If the source has 8
        // points and the target built 6, the last two are not copied.
        const int limit = std::min(visited(from, count), into.size());

        for (int i = 0; i < limit; ++i)
            if (from[i] != nullptr && into[i] != nullptr)
                from[i]->XobjectClone(into[i], flag);
    };
    clonePoints(m_inputs, m_numInputs, component->m_inputs);
    clonePoints(m_outputs, m_numOutputs, component->m_outputs);
}

// ---- XML ---------------------------------------------------------------------------------------

bool XConnectivityComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XNamedComponent::XloadXMLAttribute(element))
        return false;

    // The counts as the file gives them: the points read replace them (every loop over the
    // points stops at the list's end and at 256).
    static const struct
    {
        juce::Identifier inputs { "NUM_IN_IO" }, outputs { "NUM_OUT_IO" }, inputOffset { "IN_OFFSET" }, outputOffset { "OUT_OFFSET" },
            offsetDone { "CH_OFFSET_DONE" };
    } names;
    const XElementAttributes attributes(*element);
    m_numInputs = attributes.XgetInt(names.inputs, 0);
    m_numOutputs = attributes.XgetInt(names.outputs, 0);
    m_inputOffset = attributes.XgetInt(names.inputOffset, 0);
    m_outputOffset = attributes.XgetInt(names.outputOffset, 0);
    // A missing flag reads as false, which makes XloadXML lay the points out from the definition
    // after reading them.
    m_offsetDone = attributes.XgetString(names.offsetDone) == XXMLUtility::C_strue;
    return true;
}

// Tells from an element's name which list its point belongs in. A name in none of the tables gives
// Side::none, and the caller passes over the element.
XConnectivityComponent::Side XConnectivityComponent::xsideOfElement(const juce::String& name) const
{
    for (int k = 0; k < m_nameCount; ++k)
    {
        // In/out names count as input. This is why the in/out connect and disconnect methods work
        // on m_inputs for both the source and the destination end.
        if (m_inputNames[k] == name || m_inOutNames[k] == name)
            return Side::input;

        if (m_outputNames[k] == name)
            return Side::output;
    }

    return Side::none;
}

// Reads one side of the old layout into points that already exist: the first element goes into
// point 0, the next into point 1, and so on. Nothing is created here, so an element without a
// point to take it fails the load.
bool XConnectivityComponent::xloadOldSide(const juce::XmlElement* element, const char* childName, juce::Array<XIO*>& points,
                                          int count, const char* pointText, const char* mismatchText)
{
    int i = 0;

    for (auto* child : element->getChildWithTagNameIterator(childName))
    {
        XIO* point = i < points.size() ? points[i] : nullptr;

        if (point == nullptr || ! point->XloadXML(child))
        {
            logError(juce::String(pointText) + juce::String(i));
            return false;
        }

        // Set after the point has been read, so that the position among the elements decides the
        // index, whatever the reading left in it.
        point->XsetPointIndex(i);
        ++i;
    }

    // Too few elements fail as well: a definition with 8 points and a file with 6 elements logs "8
    // vs 6" and refuses the component.
    if (count != i)
    {
        logError(juce::String(mismatchText) + juce::String(count) + " vs " + juce::String(i));
        return false;
    }

    return true;
}

bool XConnectivityComponent::xloadOldLayout(const juce::XmlElement* element)
{
    // In this layout the elements do not create points, so lists and counts have to come from the
    // definition before anything is read. The outputs are read only if the inputs went well.
    XreConstructIOPointsFromDefinition();

    return xloadOldSide(element, "IN", m_inputs, m_numInputs, "XConnectivityComponent::XloadXML: Error loading OLD Input point #",
                        "XConnectivityComponent::XloadXML: Number of IO IN points not match with definition ")
           && xloadOldSide(element, "OUT", m_outputs, m_numOutputs,
                           "XConnectivityComponent::XloadXML: Error loading OLD Output point #",
                           "XConnectivityComponent::XloadXML: Number of IO OUT points not match with definition ");
}

// Builds the points from the elements themselves, in file order, each created as the kind its own
// object ID names. Unknown element names, elements without an ID and objects of another class are
// passed over, so they take no index; a point that cannot be created or read fails the whole load.
bool XConnectivityComponent::xloadCurrentLayout(const juce::XmlElement* element)
{
    xtruncatePoints(m_inputs, 0);
    xtruncatePoints(m_outputs, 0);
    // The counts from the attributes are dropped here and counted again point by point, so after a
    // full read they match the lists.
    m_numInputs = 0;
    m_numOutputs = 0;

    for (auto* child : element->getChildIterator())
    {
        const Side side = xsideOfElement(child->getTagName());

        if (side == Side::none)
            continue;

        const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(child);

        if (id == C_noObjectID)
            continue;

        // Nothing of another class is built with this component as its parent: it could not
        // hold it as a point. A point of another kind is taken as its DEF_ID names it.
        if (XIO::XisObjectOfAnotherClass(id, false))
        {
            XlogElementLeftOut("XConnectivityComponent::XloadXML", child->getTagName(), id);
            continue;
        }

        // References, so that adding a point below moves the member count of the chosen side.
        auto& points = side == Side::input ? m_inputs : m_outputs;
        int& count = side == Side::input ? m_numInputs : m_numOutputs;

        // A file cannot make a component larger than any component can be.
        if (count >= C_maxPoints)
        {
            logError(juce::String("XConnectivityComponent::XloadXML: More than ") + juce::String(C_maxPoints)
                     + (side == Side::input ? " input" : " output") + " points, load refused");
            return false;
        }

        // Held by the smart pointer until the list has it, so the early returns below free an
        // object that is no point or could not be read.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, this, nullptr));
        auto* point = asPoint(made.get());

        if (point == nullptr || ! point->XloadXML(child))
            return false;

        // The element's name says on which side the point is; its behaviour is the one it
        // read. A point whose behaviour does not fit its place is replaced when the component
        // lays its points out from its definition.
        // A point of a kind (or a plain point of a type) whose own element this component does
        // not read is written where it was read: written under its own, it would be missing
        // from the next load, and the points after it would move to other indices than their
        // links name.
        if (xsideOfElement(point->XgetKindElementName()) == Side::none)
            point->XsetElementName(child->getTagName());

        // List and count both start empty and grow together, so count is always the list's size
        // here, and setting at that index appends.
        points.set(count++, point);
        // The list owns the point from here on; without the release it would be deleted at the end
        // of this round while still listed.
        made.release();
    }

    return true;
}

// The order of the steps matters: the base part with the attributes first, then the points, and
// then the work that needs all points present.
bool XConnectivityComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XSizableComponent::XloadXML(element))
        return false;

    // One IN or OUT child is enough to have the whole component read in the old layout.
    const bool oldLayout = element->getChildByName("IN") != nullptr || element->getChildByName("OUT") != nullptr;

    if (! (oldLayout ? xloadOldLayout(element) : xloadCurrentLayout(element)))
        return false;

    // The count is taken after the points are read, since reading may have replaced the one from
    // the attributes.
    const int outputs = visited(m_outputs, m_numOutputs);

    for (int i = 0; i < outputs; ++i)
        if (auto* point = m_outputs[i])
            point->XremoveDuplicateOutputLinks();

    xnumberDantePoints();

    // Lays the points out from the definition when the file does not carry the offset flag. The
    // answer is not looked at, so it does not decide whether the load succeeds.
    if (! m_offsetDone)
        XreConstructIOPointsFromDefinition();

    return true;
}

// Numbers the Dante points of each side on their own, from 0. On a side with a plain, a Dante, a
// plain and a Dante point, the second gets 0 and the fourth gets 1.
void XConnectivityComponent::xnumberDantePoints()
{
    for (const auto* side : { &m_inputs, &m_outputs })
    {
        const int count = side == &m_inputs ? m_numInputs : m_numOutputs;
        int number = 0;

        // A missing point ends the numbering of its side; it is not stepped over as in
        // xforEachPoint.
        for (int i = 0; i < std::min(count, side->size()) && side->getUnchecked(i) != nullptr; ++i)
            if (auto* point = side->getUnchecked(i); point->XisDanteNetworkAudioPoint())
                point->XsetPointDanteIndex(number++);
    }
}

bool XConnectivityComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XSizableComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    // A point (or one of its cables) that is not written whole fails the component, so that
    // the document is not taken as saved; the points after it are not written.
    bool written = true;
    // The walk itself goes on to the end; the && is what keeps the remaining points from being
    // written once one has failed.
    xforEachPoint([&](XIO& point) { written = written && point.XupdateXML(stream, flag1, flag2, flag3); });
    return written;
}

bool XConnectivityComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // The write comes before the test of gathered, so attributes collected before a failure still
    // reach the stream, though the answer is false.
    return writer.XwriteOut() && gathered;
}

bool XConnectivityComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XNamedComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    // Zeros are left out of the counts and offsets, as a missing attribute reads back as 0. A
    // false offset flag is likewise expressed by leaving it out.
    writer.XaddNonZeroNumberAttribute(C_numInPointTag, m_numInputs);
    writer.XaddNonZeroNumberAttribute(C_numOutPointTag, m_numOutputs);
    if (m_offsetDone)
        writer.XaddTextAttribute(C_chOffsetDoneTag, XXMLUtility::C_strue);
    writer.XaddNonZeroNumberAttribute(C_inOffsetTag, m_inputOffset);
    writer.XaddNonZeroNumberAttribute(C_outOffsetTag, m_outputOffset);
    return true;
}

// ---- points ---------------------------------------------------------------------------------------

XIO* XConnectivityComponent::XgetInputPoint(int index) const
{
    // The limit is the list's size, not the count, so a point beyond the count can still be
    // reached by its index. Any index outside the list gives null.
    return index >= 0 && index < m_inputs.size() ? m_inputs.getUnchecked(index) : nullptr;
}

XIO* XConnectivityComponent::XgetOutputPoint(int index) const
{
    return index >= 0 && index < m_outputs.size() ? m_outputs.getUnchecked(index) : nullptr;
}

// Appends one entry for each index from first up to the count, with null where there is no point,
// so that positions stay aligned: with first 2 and a count of 5 the list grows by three entries,
// for points 2, 3 and 4. Entries already in the list are kept.
void XConnectivityComponent::XgetInputPointLabelList(int first, juce::Array<const juce::String*>& labels) const
{
    // An index below 0 has no point: its entry is null, as for any missing point.
    for (int i = first; i < std::min(m_numInputs, C_maxPoints); ++i)
        labels.add(XgetInputPoint(i) != nullptr ? XgetInputPoint(i)->XgetPointLabelPointer() : nullptr);
}

void XConnectivityComponent::XgetOutputPointLabelList(int first, juce::Array<const juce::String*>& labels) const
{
    for (int i = first; i < std::min(m_numOutputs, C_maxPoints); ++i)
        labels.add(XgetOutputPoint(i) != nullptr ? XgetOutputPoint(i)->XgetPointLabelPointer() : nullptr);
}

// The output with the lowest index that has a link to the given point wins; later outputs are then
// not asked.
XLink* XConnectivityComponent::XgetOutputLinkToRemoteIOPoint(XComponent* point) const
{
    for (int i = 0; i < visited(m_outputs, m_numOutputs); ++i)
        if (auto* output = m_outputs[i])
            if (auto* link = output->XgetOutputLinkToRemoteIOPoint(point))
                return link;

    return nullptr;
}

// Answers just for links that start at this component: another source ID gives null before any
// point is looked at.
XLink* XConnectivityComponent::XgetOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                       int destIndex)
{
    if (sourceID != XgetComponentID() || sourceIndex > m_numOutputs)
        return nullptr;

    auto* point = XgetOutputPoint(sourceIndex);
    return point != nullptr ? point->XgetOutputLinkComponent(destID, destIndex) : nullptr;
}

// The in/out counterpart of the method above. It looks in the input list, because in/out points
// are kept there.
XLink* XConnectivityComponent::XgetInputAndOutputLinkComponent(unsigned short sourceID, int sourceIndex,
                                                               unsigned short destID, int destIndex)
{
    if (sourceID != XgetComponentID() || sourceIndex > m_numInputs)
        return nullptr;

    auto* point = XgetInputPoint(sourceIndex);
    return point != nullptr ? point->XgetInputAndOutputLinkComponent(destID, destIndex) : nullptr;
}

// Makes a point with this component as its parent but puts it in neither list; the caller has to
// store it or delete it. Null comes back for a type outside the table and for a created object
// that is not a point.
XIO* XConnectivityComponent::xcreatePoint(int type, OrvaneIOBehavior behavior, const juce::String& label, int index)
{
    if (type < 0 || type >= XIO::C_IOTypeCount)
        return nullptr;

    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(XIO::C_IOTypeToObjectID[type], this, nullptr));
    auto* point = asPoint(made.get());

    if (point == nullptr)
        return nullptr;

    // Released only once the object is known to be a point; before that, the early return above
    // frees it.
    made.release();
    point->XsetBehavior(behavior);
    point->XsetPointBaseLabel(label);
    point->XsetPointIndex(index);
    return point;
}

// Shortens a list to at most the given number of entries, deleting the points it takes out. With
// 10 points and from at 4, the indices 9 down to 4 go. A negative from empties the list.
void XConnectivityComponent::xtruncatePoints(juce::Array<XIO*>& points, int from)
{
    // Runs from the end, so that a removal does not shift the entries still to be visited.
    for (int i = points.size() - 1; i >= std::max(0, from); --i)
    {
        if (auto* point = points[i])
        {
            // The links have to go while the point still exists, or the points at their other ends
            // would keep links to a deleted one.
            point->XdisconnectComponent();
            delete point;
        }

        points.remove(i);
    }
}

// Brings a side to the wanted number of points and keeps the ones below both the old and the new
// count. From 4 to 8 it adds points 4 to 7; from 8 to 5 it deletes points 5 to 7 and creates none.
void XConnectivityComponent::xsetNumberOfConnection(juce::Array<XIO*>& points, int& count, int wanted, const char* method,
                                                    const char* warning)
{
    // An equal count returns at once, without comparing it with the list's size.
    if (wanted == count)
        return;

    // A refused number changes neither list nor count, whereas one that is too large is cut to the
    // maximum and carried out.
    if (wanted < 0)
    {
        logError(juce::String("XConnectivityComponent->") + method + ": Negative number of points refused: " + juce::String(wanted));
        return;
    }

    if (wanted > C_maxPoints)
    {
        XLogger::Xlog(XLOG_WARNING, juce::String(warning) + juce::String(wanted) + ", set to max " + juce::String(C_maxPoints)
                                        + " instead!");
        wanted = C_maxPoints;
    }

    // The list may hold more or fewer entries than the count says: it is made to hold exactly
    // the wanted points. Every index from the old count up gets a new plain point; a point the
    // list still held there (a count read alone may be lower than the list) goes, with its
    // links, rather than being dropped from the list and left behind.
    xtruncatePoints(points, wanted);

    // Padding with null first lets the loop below treat every index alike: look at what is there,
    // remove it if need be, and set the new point.
    for (int i = points.size(); i < wanted; ++i)
        points.add(nullptr);

    // With a count of 2, a list of 6 and 4 wanted, the list has been cut to 4 and the points at 2
    // and 3 are now replaced. The lower limit of 0 covers a negative count read from a file.
    for (int i = std::max(0, std::min(count, wanted)); i < wanted; ++i)
    {
        if (auto* old = points[i])
        {
            old->XdisconnectComponent();
            delete old;
        }

        points.set(i, asPoint(XBaseObject::XcreateObject(C_plainPointObjectID, this, nullptr)));
    }

    count = wanted;
}

void XConnectivityComponent::XsetNumberOfInputConnection(int count)
{
    xsetNumberOfConnection(m_inputs, m_numInputs, count, "XsetNumberOfInputConnection",
                           "XConnectivityComponent->XsetNumberOfInputConnection: Trying to set Number of Input to ");
}

void XConnectivityComponent::XsetNumberOfOutputConnection(int count)
{
    xsetNumberOfConnection(m_outputs, m_numOutputs, count, "XsetNumberOfOutputConnection",
                           "XConnectivityComponent->XsetNumberOfOutput: Trying to set Number of Output to ");
}

// ---- links --------------------------------------------------------------------------------------

bool XConnectivityComponent::XreConnectComponentLinks()
{
    bool result = true;

    // A point that fails does not stop the others: each gets its try, and the result merely
    // remembers that something went wrong. The failure is counted first, and that answer decides
    // whether it is logged.
    const auto reconnect = [&result](const juce::Array<XIO*>& points, int count, const char* text) {
        for (int i = 0; i < visited(points, count); ++i)
            if (auto* point = points[i]; point != nullptr && ! point->XreConnectIOLinks())
            {
                // A file decides how many points hold links that cannot be bound.
                if (XLink::XBindingPass::XcountFailure(XLink::XBindingPass::XFailure::point))
                    logError(juce::String(text) + juce::String(i));
                result = false;
            }
    };
    reconnect(m_outputs, m_numOutputs, "XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:");
    reconnect(m_inputs, m_numInputs, "XConnectivityComponent::XreConnectComponentLinks: Error conencting Input Point index:");
    return result;
}

// Rebuilds the links of a pasted component after the pattern of the one it was copied from. Old
// and new IDs and the shift in position are passed on to the points unchanged.
bool XConnectivityComponent::XreConnectComponentLinksFromPastedObjects(XConnectivityComponent* copied,
                                                                      const juce::Array<unsigned short>& oldIDs,
                                                                      const juce::Array<unsigned short>& newIDs, int dx, int dy)
{
    if (copied == nullptr)
        return false;

    bool result = true;

    const auto paste = [&](const juce::Array<XIO*>& own, int ownCount, const juce::Array<XIO*>& model, int modelCount,
                           const char* text) {
        // Own and copied points are paired by index, so the loop ends at the shorter side. Pairs
        // whose copied point has no connection are left out and do not count as failures.
        const int count = std::min(visited(own, ownCount), visited(model, modelCount));

        for (int i = 0; i < count; ++i)
            if (own[i] != nullptr && model[i] != nullptr && model[i]->XisConnected()
                && ! own[i]->XreConnectIOLinksFromPastedObjects(model[i], oldIDs, newIDs, dx, dy))
            {
                logError(juce::String(text) + juce::String(i));
                result = false;
            }
    };
    paste(m_outputs, m_numOutputs, copied->m_outputs, copied->m_numOutputs,
          "XConnectivityComponent::XreConnectComponentLinksFromPastedObjects: Error conencting Output Point index:");
    paste(m_inputs, m_numInputs, copied->m_inputs, copied->m_numInputs,
          "XConnectivityComponent::XreConnectComponentLinksFromPastedObjects: Error conencting Input Point index:");
    return result;
}

// Shared lookup of the four connect methods: an index outside the list and an empty entry both log
// the given text and give null, which those methods turn into false.
XIO* XConnectivityComponent::xpointForLink(const juce::Array<XIO*>& points, int index, const char* text, bool withSize) const
{
    XIO* point = index >= 0 && index < points.size() ? points[index] : nullptr;

    if (point == nullptr)
        logError(juce::String(text) + juce::String(index) + (withSize ? " Available Points:" + juce::String(points.size()) : juce::String()));

    return point;
}

bool XConnectivityComponent::XconnectInputPoint(int index, XComponent* link)
{
    auto* point = xpointForLink(m_inputs, index, "XConnectivityComponent::XconnectInputPoint: Error conencting Input Point index:", true);
    return point != nullptr && point->XaddInputLink(link);
}

bool XConnectivityComponent::XconnectOutputPoint(int index, XComponent* link)
{
    auto* point = xpointForLink(m_outputs, index, "XConnectivityComponent::XconnectOutputPoint: Error conencting Output Point index:", false);
    return point != nullptr && point->XaddOutputLink(link);
}

// Source and destination of an in/out link are both found in the input list; the two methods
// differ in the way the point adds the link.
bool XConnectivityComponent::XconnectInOutSourcePoint(int index, XComponent* link)
{
    auto* point = xpointForLink(m_inputs, index, "XConnectivityComponent::XconnectInOutSourcePoint: Error conencting Output Point index:", false);
    return point != nullptr && point->XaddInOutSourceLink(link);
}

bool XConnectivityComponent::XconnectInOutDestPoint(int index, XComponent* link)
{
    auto* point = xpointForLink(m_inputs, index, "XConnectivityComponent::XconnectInOutDestPoint: Error conencting Output Point index:", false);
    return point != nullptr && point->XaddInOutDestLink(link);
}

// Shared by the four disconnect methods, which choose the list and the point's removal method. A
// missing point and a point that refuses the removal are logged alike and both give false.
bool XConnectivityComponent::xdisconnectAt(const juce::Array<XIO*>& points, int index, XComponent* link,
                                           bool (XIO::*remove)(XComponent*), const char* text)
{
    XIO* point = index >= 0 && index < points.size() ? points[index] : nullptr;

    if (point != nullptr && (point->*remove)(link))
        return true;

    logError(juce::String(text) + juce::String(index));
    return false;
}

bool XConnectivityComponent::XdisconnectInputPoint(int index, XComponent* link)
{
    return xdisconnectAt(m_inputs, index, link, &XIO::XremoveInputLink,
                         "XConnectivityComponent::XdisconnectInputPoint: Error disconnecting Input Point index:");
}

bool XConnectivityComponent::XdisconnectOutputPoint(int index, XComponent* link)
{
    return xdisconnectAt(m_outputs, index, link, &XIO::XremoveOutputLink,
                         "XConnectivityComponent::XdisconnectOutputPoint: Error disconnecting Output Point index:");
}

bool XConnectivityComponent::XdisconnectInOutSourcePoint(int index, XComponent* link)
{
    return xdisconnectAt(m_inputs, index, link, &XIO::XremoveInOutSourceLink,
                         "XConnectivityComponent::XdisconnectInOutSourcePoint: Error disconnecting InOut Source Point index:");
}

bool XConnectivityComponent::XdisconnectInOutDestPoint(int index, XComponent* link)
{
    return xdisconnectAt(m_inputs, index, link, &XIO::XremoveInOutDestLink,
                         "XConnectivityComponent::XdisconnectInOutDestPoint: Error disconnecting InOut Destination Point index:");
}

// Asks the outputs in turn whether they accept the tag; the first refusal decides. The point given
// as skip is left out, and inputs are not asked.
bool XConnectivityComponent::XcheckLinkTagName(juce::String& tag, XComponent* skip)
{
    for (int i = 0; i < visited(m_outputs, m_numOutputs); ++i)
        if (auto* point = m_outputs[i]; point != nullptr && point != skip && ! point->XcheckLinkTagName(tag))
            return false;

    return true;
}

// ---- passed on to the points -----------------------------------------------------------------------------

bool XConnectivityComponent::XpropagateChildModifiedState(bool state)
{
    bool changed = XComponent::XpropagateChildModifiedState(state);
    // The call stands before the || on purpose: the other way round, the first change would keep
    // all later points from getting the state.
    xforEachPoint([&](XIO& point) { changed = point.XpropagateChildModifiedState(state) || changed; });
    return changed;
}

// Removes the links but leaves the points in their lists, so the component can be connected again.
void XConnectivityComponent::XdisconnectComponent()
{
    // The gaps its points' links leave in the lists of other points close once, when all are gone.
    const XLinkList::XRemovals removals;
    xforEachPoint([](XIO& point) { point.XdisconnectComponent(); });
}

void XConnectivityComponent::XupdateParentContainer(XComponent* container)
{
    XNamedComponent::XupdateParentContainer(container);
    // Each point caches its own container pointer, so all of them have to follow when the
    // component moves.
    xforEachPoint([container](XIO& point) { point.XupdateParentContainer(container); });
}

void XConnectivityComponent::XreMapObjectID(OrvaneObjectID id)
{
    XNamedComponent::XreMapObjectID(id);
    // Has to come after the base call, which replaces the cached definition; the points are then
    // laid out for the new ID and not the former one.
    XreConstructIOPointsFromDefinition();
}

// Reached when a subclass does not lay out points of its own: it logs the call, leaves lists and
// counts as they are and answers false.
bool XConnectivityComponent::XreConstructIOPointsFromDefinition()
{
    logError("XConnectivityComponent::XreConstructIOPointsFromDefinition: Function NOT IMPLEMENTED");
    return false;
}

// True means that no loop was found, and the walk ends here. A component that carries the search
// on through its outputs can use xcheckLinkLoopThroughOutputs.
bool XConnectivityComponent::XcheckLinkLoop(XComponent*, bool, unsigned int)
{
    return true;
}

// Follows the outputs in search of a way back to start and answers false when there is one. Each
// walk needs a token of its own, which is left in visited as a mark. The parameter hides the
// helper function of the same name in this method, so the loop below goes by the count and
// XgetOutputPoint.
bool XConnectivityComponent::xcheckLinkLoopThroughOutputs(XComponent* start, bool flag, unsigned int token,
                                                          unsigned int& visited)
{
    // Already seen in this walk: its outputs have been or are being followed, so nothing new can
    // be found. This also ends the recursion on a circle that does not contain start.
    if (token == visited)
        return true;
    // Marked before the outputs are followed; marked afterwards, a circle would lead back here
    // without end.
    visited = token;
    // Holds for the very first call too, so a walk begun on start itself reports a loop at once.
    if (start == this)
        return false;

    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = XgetOutputPoint(i); point != nullptr && ! point->XcheckLinkLoop(start, flag, token))
            return false;
    return true;
}

// Finds the output that takes over a label from the point source: same point type, same group type
// and index, and same index within its side. Null means the label goes no further, be it that
// propagation is off, the definition does not support it, source is no point or no output matches.
XIO* XConnectivityComponent::xlabelPropagationTarget(bool propagate, XComponent* source, XComponent* origin) const
{
    const auto* definition = dynamic_cast<XConnectivityObjectDefinition*>(XgetObjectDefinitionCache());
    const auto* from = dynamic_cast<XIO*>(source);

    if (! propagate || definition == nullptr || ! definition->XsupportPinLabelPropergation() || from == nullptr)
        return nullptr;

    // The point where the change began is left out, so the label is not sent back to it.
    for (int i = 0; i < visited(m_outputs, m_numOutputs); ++i)
        if (auto* point = m_outputs[i]; point != nullptr && point != origin && point->XgetPointType() == from->XgetPointType()
                                        && point->XgetGroupType() == from->XgetGroupType()
                                        && point->XgetGroupIndex() == from->XgetGroupIndex()
                                        && point->XgetPointIndex() == from->XgetPointIndex())
            return point;

    return nullptr;
}

bool XConnectivityComponent::XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* component,
                                                                         XComponent* origin, juce::String& label,
                                                                         juce::String& reason)
{
    auto* target = xlabelPropagationTarget(propagate, component, origin);
    // No target means nobody to object, hence true. The origin is handed on unchanged, so the same
    // point can be recognised further along.
    return target == nullptr || target->XtriggerConnectivityComponentCheckLabelName(true, nullptr, origin, label, reason);
}

bool XConnectivityComponent::XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* component,
                                                                      XComponent* origin, bool flag, juce::String& label)
{
    auto* target = xlabelPropagationTarget(propagate, component, origin);
    // The target is passed as the component here, while the check before and the processing
    // afterwards pass null in its place.
    return target == nullptr || target->XtriggerConnectivityComponentLabelChange(true, target, origin, flag, label);
}

bool XConnectivityComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* component,
                                                                                    XComponent* origin, juce::String& label)
{
    // The parents come first, and a refusal from them keeps the target from being processed.
    if (! XComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(propagate, component, origin, label))
        return false;

    auto* target = xlabelPropagationTarget(propagate, component, origin);
    return target == nullptr || target->XtriggerConnectivityComponentPostLabelChangeProcessing(true, nullptr, origin, label);
}

// Numbers the component itself and then lets its inputs add to the same record and counters; the
// outputs are not asked.
void XConnectivityComponent::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list,
                                          bool primary, int& primaryCount, int& secondaryCount)
{
    // Returns before the base is called, so the counters and the caller's added flag keep their
    // values.
    if (record == nullptr)
    {
        logError("XConnectivityComponent::XfillBOMList: null bomData");
        return;
    }

    XNamedComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);

    bool pointsAdded = false;

    for (int i = 0; i < visited(m_inputs, m_numInputs); ++i)
        if (auto* point = m_inputs[i])
            point->XfillBOMList(pointsAdded ? nullptr : record, pointsAdded, pointsAdded, list, false, primaryCount, secondaryCount);

    // The row's connection text, where the inputs write theirs ("Input 1(...)"); the row's
    // free text stays the component's.
    if (! pointsAdded)
        record->m_portLabel = "None";
}
