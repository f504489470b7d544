/*
 * Holds the children of a container and keeps the books on them: ID, name, display order and the
 * lookup by ID. Children come in through XaddChild, from the XML reader and the deep copy too, and
 * leave through XremoveChild or the destructor. Reading and copying both work in two stages: first
 * the children are made and added, then their links are bound, because a link names its component
 * by ID and can meet one that comes later. The name checker is optional and the ID checker is not.
 * The remembered name searches hold only as long as no name is given back, so the code that frees
 * a name also empties them.
 */
#include "model/XBaseContainer.h"

#include "model/XConnectivityComponent.h"
#include "model/XElementAttributes.h"
#include "model/XIO.h"
#include "model/XLink.h"
#include "model/XLinkParticipants.h"
#include "model/XNamedComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

// Starts with a blank because it is appended straight behind what already stands in the element's
// start tag.
const juce::String XBaseContainer::C_containerWidthTag(" CONTAINER_WIDTH=\"");
const juce::String XBaseContainer::C_containerHeightTag(" CONTAINER_HEIGHT=\"");
const juce::String XBaseContainer::C_endQuoteTag("\"");

namespace
{
// What a child is, as its class answers it (XBaseObject): cheaper than a dynamic cast, and
// every child of a loaded schematic is asked as it is added and bound.
XNamedComponent* asNamed(XBaseObject* object)
{
    // Null passes through as null, here and in the three helpers below, so the result of a lookup
    // can be handed in without a check of its own.
    return object != nullptr ? object->XasNamed() : nullptr;
}

XSizableComponent* asSizable(XBaseObject* object)
{
    return object != nullptr ? object->XasSizable() : nullptr;
}

XLinkedChild* asLinked(XBaseObject* object)
{
    return object != nullptr ? object->XasConnectivity() : nullptr;
}

XComponent* asComponent(XBaseObject* object)
{
    return object != nullptr ? object->XasComponent() : nullptr;
}

// The factory is asked for this ID; makeEditingAttributes still checks the class of what comes
// back.
constexpr OrvaneObjectID C_containerEditingAttributesID = 231001;
constexpr OrvaneObjectID C_systemDanteIOLeft = 70015;
constexpr OrvaneObjectID C_systemDanteIORight = 70016;

// Makes the attributes through the factory, or gives null when it makes nothing or an object of
// another class.
std::unique_ptr<XContainerEditingAttributes> makeEditingAttributes()
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(C_containerEditingAttributesID, nullptr, nullptr));

    // The cast of a null pointer is null too, so both failures end here, and an object of the
    // wrong class is still owned by "made" and goes with it.
    if (dynamic_cast<XContainerEditingAttributes*>(made.get()) == nullptr)
        return nullptr;

    // Ownership moves only after the check above, which is why the static cast is enough.
    return std::unique_ptr<XContainerEditingAttributes>(static_cast<XContainerEditingAttributes*>(made.release()));
}
} // namespace

// The ID checker exists from the start and is used without a null check; the name checker comes
// only with XinitContainerChecker.
XBaseContainer::XBaseContainer() : m_componentIDs(std::make_unique<XUnique16BitID>()) {}

XBaseContainer::~XBaseContainer()
{
    // Every child lets go of what reaches it from other threads before any of them goes.
    for (auto* child : m_children)
        child->XprepareForDeletion();
    // Deleted directly, not through XremoveChild: no listener is told, no order is renumbered and
    // the undo mark is not asked.
    for (auto* child : m_children)
        delete child;
}

// A false flag leaves the checker in question as it is. Switching on the name check starts with an
// empty checker: names of children added before are not entered, so this belongs before the first
// XaddChild.
void XBaseContainer::XinitContainerChecker(bool nameChecker, bool id32)
{
    if (nameChecker)
    {
        m_nameChecker = std::make_unique<XUniqueName>();
        xforgetNameSearches();
    }

    if (id32)
        m_unique32BitIDs = std::make_unique<XUnique32BitID>();
}

// A cast across the class hierarchy: null when the concrete container is not an XBaseObject, which
// loading and copying treat as a failure.
XBaseObject* XBaseContainer::xselfObject()
{
    return dynamic_cast<XBaseObject*>(this);
}

// Only the pointer is kept, so the array must outlive the container and hold at least "count"
// names.
void XBaseContainer::xsetAllowedChildElementNames(const juce::String* names, int count)
{
    m_allowedChildNames = names;
    m_allowedChildCount = count;
}

// The three arrays are kept by pointer and must outlive the container. The flag is set even for a
// count of 0, so a list that was given but is empty differs from none at all.
void XBaseContainer::xsetAllowedSizes(int count, const juce::String* names, const int* widths, const int* heights)
{
    m_allowedSizeCount = count;
    m_allowedSizeNames = names;
    m_allowedSizeWidths = widths;
    m_allowedSizeHeights = heights;
    m_hasSizeList = true;
}

// Stores the size without telling the listeners, unlike XsetContainerSize.
void XBaseContainer::xstoreContainerSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

// A false answer makes XloadContainerXML leave the child out and read on.
bool XBaseContainer::xholdsChild(const XBaseObject&) const
{
    return true;
}

// Asked once the child has read its element; a false answer ends the whole load, and the child is
// deleted.
bool XBaseContainer::xacceptLoadedChild(XBaseObject&)
{
    return true;
}

// Asked when all children are in and before any link is bound: the check needs the complete list,
// and a link it drops must not be bound.
bool XBaseContainer::xacceptLoadedChildren()
{
    return xdropForeignSourceLinks("XBaseContainer->XloadContainerXML");
}

// Finds links listed at a point of one child whose source ID names a different connectable child,
// logs them and takes them away. Example: a link listed at component 5 with source 7 is foreign if
// 7 is such a child of this container; a source ID that no child has is left alone. True only when
// none was found.
bool XBaseContainer::xdropForeignSourceLinks(const juce::String& reader)
{
    struct ForeignLink
    {
        XIO* point;
        XComponent* link;
        bool output;
    };
    // Collected first and removed after the walk, because removing one at once would change the
    // list being iterated.
    std::vector<ForeignLink> foreign;

    for (auto* child : m_children)
    {
        auto* component = child != nullptr ? child->XasConnectivity() : nullptr;

        if (component == nullptr)
            continue;

        // Goes through both link lists of a point, the output links and then the in/out source
        // links, and records which list the link came from. The side and the index serve only the
        // log line.
        const auto check = [&](XIO& point, const char* side, int index) {
            for (const bool output : { true, false })
                for (auto* entry : output ? point.XgetOutputLinks() : point.XgetInOutSourceLinks())
                    if (const auto* link = entry != nullptr ? entry->XasLink() : nullptr)
                        if (auto* named = XgetChildComponent(link->XgetSourceCompID());
                            named != nullptr && named != child && named->XasConnectivity() != nullptr)
                        {
                            XLogger::Xlog(XLOG_ERROR, reader + ": Link from component " + juce::String(child->XgetComponentID()) + " "
                                                          + side + " " + juce::String(index) + " names component "
                                                          + juce::String(link->XgetSourceCompID()) + " as its source");
                            foreign.push_back({ &point, entry, output });
                        }
        };

        for (int i = 0; i < component->XgetNumberOfOutputConnection(); ++i)
            if (XIO* output = component->XgetOutputPoint(i))
                check(*output, "output", i);

        for (int i = 0; i < component->XgetNumberOfInputConnection(); ++i)
            if (XIO* input = component->XgetInputPoint(i))
                check(*input, "input", i);
    }

    // Taken away, so that nothing binds them later (a copy, another load).
    for (const auto& entry : foreign)
    {
        // Each list has its own removal call, chosen by the list the link was found in.
        if (entry.output)
            entry.point->XdeleteOutputLinkFromDataModel(entry.link);
        else
            entry.point->XdeleteInputAndOutputLinkFromDataModel(entry.link);
    }

    return foreign.empty();
}

void XBaseContainer::xlogSkippedChild(const char* reader, const juce::String& tag, OrvaneObjectID id)
{
    XBaseObject::XlogElementLeftOut(reader, tag, id);
}

// The comparison is exact, letter case included; with a count of 0 no element is allowed.
bool XBaseContainer::xisAllowedChildElement(const juce::String& tag) const
{
    for (int i = 0; i < m_allowedChildCount; ++i)
        if (m_allowedChildNames[i] == tag)
            return true;

    return false;
}

// ---- children -------------------------------------------------------------------------------

void XBaseContainer::XaddChild(XBaseObject* child)
{
    // The container owns the child from here on, until XremoveChild or the destructor. A null is
    // logged and refused.
    if (child == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XaddChild: trying to add null child");
        return;
    }

    // A taken name is changed rather than refused, so the child may carry another name afterwards.
    // The name is reserved here because XobtainAvailableName only looks for a free one.
    if (auto* named = asNamed(child); named != nullptr && m_nameChecker != nullptr)
    {
        const juce::String name = XobtainAvailableName(named->XgetComponentName());
        named->XsetName(name);
        m_nameChecker->XaddName(name);
    }

    unsigned short id = child->XgetComponentID();
    // A file read in one pass may give any number of its children one ID: the child is
    // counted once, and past the first few of a pass its lines are not logged.
    std::optional<bool> tellsDuplicate;
    // The pass is asked at most once for this child and the answer is kept, so both duplicate
    // lines below are logged or neither is, and the child counts once.
    const auto tellDuplicate = [&tellsDuplicate] {
        if (! tellsDuplicate.has_value())
            tellsDuplicate = XIO::XReadingPass::XcountDuplicateChild();
        return *tellsDuplicate;
    };

    // 0 means that the child has no ID yet: the checker picks one for it.
    if (id == 0)
    {
        id = m_componentIDs->XnextID(child);
        child->XsetComponentID(id);
    }
    else if (m_componentIDs->XisIDUsed(id, child))
    {
        if (tellDuplicate())
            XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XaddChild: duplicate child compID. Cannot add to ID list :" + juce::String(id));
    }
    else
    {
        m_componentIDs->XaddID(id, child);
    }

    // The first child with an ID keeps the map entry. A later one with the same ID is still added
    // to the list, but a lookup by ID does not give it until the first has gone.
    if (m_byComponentID.find(id) == m_byComponentID.end())
        m_byComponentID.emplace(id, child);
    else if (tellDuplicate())
        XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XaddChild: duplicate child compID :" + juce::String(id));

    m_children.add(child);

    if (auto* sizable = asSizable(child))
        m_sizableChildren.add(sizable);

    // A negative order means none was given. With 4 as the last order such a child gets 5; a child
    // that brings 9 raises the last order to 9, and the next one without an order gets 10.
    if (child->XgetDisplayOrder() < 0)
        child->XsetDisplayOrder(++m_lastDisplayOrder);
    else
        m_lastDisplayOrder = std::max(m_lastDisplayOrder, child->XgetDisplayOrder());

    // Called last, so a listener finds the child listed, named, numbered and ordered.
    m_addedListeners.call([child](XContainerListener& listener) { listener.XchildAddedHandler(child); });
}

void XBaseContainer::xdetachChild(XBaseObject* child)
{
    // Takes the child out of the lists, the map and the ID checker without deleting it. It must
    // not be null.
    const unsigned short id = child->XgetComponentID();

    m_children.removeAllInstancesOf(child);
    // For a child that is not sizable this looks for null, which the list never holds, so nothing
    // is removed.
    m_sizableChildren.removeAllInstancesOf(asSizable(child));

    // The child is entered under the ID it had when it was added; only when its ID changed
    // since must the whole map be searched.
    if (const auto entry = m_byComponentID.find(id); entry != m_byComponentID.end() && entry->second == child)
        m_byComponentID.erase(entry);
    else
        for (auto it = m_byComponentID.begin(); it != m_byComponentID.end();)
            it = it->second == child ? m_byComponentID.erase(it) : std::next(it);

    // Another child may carry the same ID (a file held it twice): the ID stays reserved for
    // that child, which can now be found by it.
    XBaseObject* sharer = nullptr;

    for (auto* other : m_children)
        if (other->XgetComponentID() == id)
        {
            sharer = other;
            break;
        }

    // Released before it is given to the sharer: the other way round, the release would take away
    // the sharer's reservation.
    m_componentIDs->XreleaseID(id);

    if (sharer != nullptr)
    {
        m_componentIDs->XaddID(id, sharer);
        // Adds nothing when the entry is still there. With A and B both under 5 and A in the map,
        // removing B leaves A's entry alone; removing A erases it, and B is entered here.
        m_byComponentID.emplace(id, sharer);
    }
}

void XBaseContainer::XremoveChild(XBaseObject* child)
{
    if (child == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XremoveChild: trying to remove null child");
        return;
    }

    // Only a child can be let go: anything else belongs to somebody else.
    if (! m_children.contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XremoveChild: object is not a child of this container");
        return;
    }

    // Disconnected while the child is still listed and can still be found by its ID.
    if (auto* sizable = asSizable(child))
        sizable->XdisconnectComponent();

    // A freed name may lie before a remembered stop, and later searches would jump over it, so the
    // searches are forgotten.
    if (auto* named = asNamed(child); named != nullptr && m_nameChecker != nullptr)
    {
        m_nameChecker->XreleaseName(named->XgetComponentName());
        xforgetNameSearches();
    }

    xdetachChild(child);
    XreArrangeChildDisplayOrder();

    // The child is already out of the container but still alive, so listeners can read it; they
    // must not keep the pointer, as it may be deleted right after.
    m_removedListeners.call([child](XContainerListener& listener) { listener.XchildRemovedHandler(child); });

    // An undo record that holds the child owns it from now on.
    if (! child->XisManagedByUndoSystem())
        XObjectDeleter()(child);
}

void XBaseContainer::XremoveChild(unsigned short id)
{
    // An ID that no child has is ignored without a log line. If several children share the ID, the
    // one in the map goes.
    const auto found = m_byComponentID.find(id);

    if (found != m_byComponentID.end())
        XremoveChild(found->second);
}

void XBaseContainer::XclearContainer()
{
    // XremoveChild shortens m_children on each call, so the loop runs over a copy.
    const juce::Array<XBaseObject*> snapshot = m_children;

    for (auto* child : snapshot)
        XremoveChild(child);
}

bool XBaseContainer::XcreateDefaultChild()
{
    return false;
}

XBaseObject* XBaseContainer::XgetChildComponent(unsigned short id)
{
    const auto found = m_byComponentID.find(id);
    return found != m_byComponentID.end() ? found->second : nullptr;
}

juce::String XBaseContainer::XgetChildComponentName(unsigned short id)
{
    if (auto* named = asNamed(XgetChildComponent(id)))
        return named->XgetComponentName();

    return {};
}

XBaseObject* XBaseContainer::XgetNextObject(int& index) const
{
    // The index is the caller's cursor: start at 0 and call until null. It moves on only when a
    // child is returned, so at the end it stays at the number of children.
    if (index < 0 || index >= m_children.size())
        return nullptr;

    return m_children[index++];
}

XBaseObject* XBaseContainer::XgetNextOrderedObject(int& order) const
{
    // The order advances even when no child has it, so a null can mean a gap in the orders and not
    // the end.
    const int wanted = order++;

    for (auto* child : m_children)
        if (child->XgetDisplayOrder() == wanted)
            return child;

    return nullptr;
}

void XBaseContainer::XmoveChildOrder(int from, int to)
{
    // Changes only the place in the list, which is the order of writing and copying; the display
    // orders stay as they are.
    m_children.move(from, to);
}

// ---- display order ----------------------------------------------------------------------------

void XBaseContainer::XinsertChildDisplayOrder(XBaseObject* child, int order)
{
    // Makes room by moving the others from this order on up by one. With orders 0, 1, 2, 3, moving
    // the child at 3 to 1 turns 1 and 2 into 2 and 3, and the child takes 1.
    for (auto* other : m_children)
        if (other != child && other->XgetDisplayOrder() >= order)
            other->XsetDisplayOrder(other->XgetDisplayOrder() + 1);

    if (m_children.contains(child))
        child->XsetDisplayOrder(order);
}

void XBaseContainer::XinsertChildDisplayOrder(unsigned short id, int order)
{
    XinsertChildDisplayOrder(XgetChildComponent(id), order);
}

void XBaseContainer::XinsertChildDisplayOrderToLast(XBaseObject* child)
{
    // The place the child leaves stays empty until XreArrangeChildDisplayOrder closes the gaps.
    if (child != nullptr && m_children.contains(child))
        child->XsetDisplayOrder(++m_lastDisplayOrder);
}

void XBaseContainer::XinsertChildDisplayOrderToLast(unsigned short id)
{
    XinsertChildDisplayOrderToLast(XgetChildComponent(id));
}

void XBaseContainer::XreArrangeChildDisplayOrder()
{
    // Renumbers the children 0 to n-1 in their present order; equal orders follow the list. Orders
    // 5, 2, 2 become 2, 0, 1.
    const int n = m_children.size();
    std::vector<int> positions;
    positions.reserve(static_cast<size_t>(n));

    // Stays -1 for an empty container, which then takes the counting path with a table of one
    // entry and sorts nothing.
    int highest = -1;
    bool negative = false;

    for (auto* child : m_children)
    {
        highest = std::max(highest, child->XgetDisplayOrder());
        negative = negative || child->XgetDisplayOrder() < 0;
    }

    // The bound ties the counting table to the number of children: with 3 children, orders up to
    // 27 are counted. A single huge order from a file would otherwise ask for a huge table, and a
    // negative one cannot be an index.
    if (! negative && highest < 4 * n + 16)
    {
        // Orders as they come after additions and removals: a counting sort (stable, so list
        // order within one order), in time proportional to the children.
        std::vector<int> starts(static_cast<size_t>(highest + 2), 0);
        // Counted one slot higher, so that after the running sum starts[k] is the number of
        // children with an order below k, the first position for order k. Orders 2, 0, 2 give
        // counts 0, 1, 0, 2 and sums 0, 1, 1, 3.
        for (auto* child : m_children)
            ++starts[static_cast<size_t>(child->XgetDisplayOrder()) + 1];
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        positions.resize(static_cast<size_t>(n));
        // Each placement moves the start of its order on by one. In the example child 0 goes to
        // position 1, child 1 to 0 and child 2 to 2.
        for (int i = 0; i < n; ++i)
            positions[static_cast<size_t>(starts[static_cast<size_t>(m_children[i]->XgetDisplayOrder())]++)] = i;
    }
    else
    {
        positions.resize(static_cast<size_t>(n));
        std::iota(positions.begin(), positions.end(), 0);
        // Stable, so ties keep list order as on the counting path.
        std::stable_sort(positions.begin(), positions.end(), [this](int a, int b) {
            return m_children[a]->XgetDisplayOrder() < m_children[b]->XgetDisplayOrder();
        });
    }

    // The new orders are written only now, since both sorts read the old ones.
    for (size_t order = 0; order < positions.size(); ++order)
        m_children[positions[order]]->XsetDisplayOrder(static_cast<int>(order));

    // -1 when no child is left, so the next child without an order gets 0.
    m_lastDisplayOrder = n - 1;
}

// ---- XML -------------------------------------------------------------------------------------

OrvaneObjectID XBaseContainer::XgetChildObjectType(const juce::XmlElement& element)
{
    const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(&element);

    // Under either of these two IDs the definition name decides the type; with another name the ID
    // stays as it is.
    if (id == C_systemDanteIOLeft || id == C_systemDanteIORight)
    {
        const juce::String name = element.getStringAttribute("DEF_NAME");

        if (name == "SYSTEM_DANTE_IO_TRANSMITTER")
            return 70019;

        if (name == "SYSTEM_DANTE_IO_RECEIVER")
            return 70020;
    }

    return id;
}

bool XBaseContainer::XloadContainerXML(const juce::XmlElement* element)
{
    // Needed as the parent handed to the factory. When the load fails later on, the children added
    // so far stay in the container.
    XBaseObject* self = xselfObject();

    if (self == nullptr)
    {
        XLogger::Xlog(XLOG_INFO, "XBaseContainer->XloadContainerXML: Non Base Object passed in. Invalid object!");
        return false;
    }

    if (element == nullptr)
        return false;

    // One pass over the document's components: a file decides how many duplicate links
    // their points remove as they are read. It ends with the reading, before the binding.
    std::optional<XIO::XReadingPass> reading(std::in_place, "XBaseContainer->XloadContainerXML");

    for (auto* childElement : element->getChildIterator())
    {
        // Elements with other tags are passed over without a log line; the editing attributes are
        // read in a loop of their own below.
        if (! xisAllowedChildElement(childElement->getTagName()))
            continue;

        const OrvaneObjectID id = XgetChildObjectType(*childElement);

        if (id == C_noObjectID)
            continue;

        // Deleted through the deleter: a child whose reader fails may have mapped itself.
        XOwnedObject<> child(XBaseObject::XcreateObject(id, self, nullptr));

        // An ID the factory makes nothing for ends the load, whereas an element without an ID was
        // just skipped.
        if (child == nullptr)
            return false;

        // One of another class would be written under an element of its own, which this
        // container does not read back: it is left out, so that it is not written either, and
        // the rest of the document is read.
        if (! xholdsChild(*child))
        {
            xlogSkippedChild("XBaseContainer->XloadContainerXML", childElement->getTagName(), id);
            continue;
        }

        // The child's loaders, those after its attributes too, read its element's attributes
        // from one listing.
        const XElementAttributes::XScope attributes(*childElement);

        if (! child->XloadXML(childElement) || ! xacceptLoadedChild(*child))
            return false;

        // Added only after its XML is read, because XaddChild works with the name, ID and display
        // order the child has by then.
        XaddChild(child.release());
    }

    reading.reset();

    // If there are several such elements, the last one counts, as each replaces the attributes
    // before it.
    for (auto* attributes : element->getChildWithTagNameIterator(XComponentEditingAttributes::C_elementName))
    {
        m_editingAttributes = makeEditingAttributes();

        if (m_editingAttributes == nullptr || ! m_editingAttributes->XloadXMLAttribute(attributes))
        {
            XLogger::Xlog(XLOG_ERROR, "XBaseContainer->XloadXML: Error loading Editing Attriubte!");
            m_editingAttributes.reset();
            return false;
        }
    }

    if (! xacceptLoadedChildren())
        return false;

    if (! XreConnectChildComponentLinks())
    {
        XLogger::Xlog(XLOG_INFO, "XBaseContainer->XloadContainerXML: Error re-connecting all links");
        return false;
    }

    return true;
}

bool XBaseContainer::XupdateContainerXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // Children are written in list order, not display order. The first failure ends the writing,
    // and what is already in the stream stays there.
    for (auto* child : m_children)
        if (child == nullptr || ! child->XupdateXML(stream, flag1, flag2, flag3))
            return false;

    if (m_editingAttributes != nullptr)
        return m_editingAttributes->XupdateXML(stream, flag1, flag2, flag3);

    return true;
}

bool XBaseContainer::XloadContainerXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    // Goes straight to the members, so loading a size calls no listener.
    m_width = XCheckedNumber::XreadIntAttribute(*element, "CONTAINER_WIDTH", 0);
    m_height = XCheckedNumber::XreadIntAttribute(*element, "CONTAINER_HEIGHT", 0);
    return true;
}

bool XBaseContainer::XupdateContainerXMLAttribute(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, C_containerWidthTag + juce::String(m_width) + C_endQuoteTag)
           && XXMLUtility::XappendText(stream, C_containerHeightTag + juce::String(m_height) + C_endQuoteTag);
}

bool XBaseContainer::XloadContainerXMLFromResource(const char* name)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XBaseContainer->XloadContainerXMLFromResource: Not implemented for resource:") + name);
    return false;
}

bool XBaseContainer::XloadContainerXMLFromDataBuffer(unsigned char*, unsigned int)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseContainer->XloadContainerXMLFromDataBuffer: Not implemented");
    return false;
}

bool XBaseContainer::XcreateObjectEditor(XBaseObject*, OrvaneEditingPanelType&, juce::Array<XBaseObject*>&)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseContainer->XcreateObjectEditor: No Editor defined for object!");
    return false;
}

bool XBaseContainer::XcreateObjectControlPanel(XBaseObject*, juce::Array<XBaseObject*>&, juce::StringArray&)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseContainer->XcreateObjectControlPanel: No Control Panel defined for object!");
    return false;
}

bool XBaseContainer::XcreateObjectEditorForChild(XBaseObject*, XBaseObject*)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseContainer->XcreateObjectEditorForChild: No Editor defined for object!");
    return false;
}

bool XBaseContainer::XallowComponentPaste(unsigned int)
{
    return false;
}

// ---- deep copy -------------------------------------------------------------------------------

bool XBaseContainer::XcontainerClone(XBaseContainer* target)
{
    // Copies the size and the children into the target, which must be an XBaseObject as well.
    // Children the target already has are not removed.
    XBaseObject* targetObject = target != nullptr ? target->xselfObject() : nullptr;

    if (targetObject == nullptr)
        return false;

    target->xstoreContainerSize(m_width, m_height);

    for (auto* child : m_children)
    {
        XOwnedObject<> copy(XBaseObject::XcreateObject(child->XgetObjectID(), targetObject, nullptr));

        // A child the factory cannot make again is left out and the copying goes on, unlike in
        // loading.
        if (copy == nullptr)
            continue;

        child->XobjectClone(copy.get(), true);

        auto* childContainer = dynamic_cast<XBaseContainer*>(child);
        auto* copyContainer = dynamic_cast<XBaseContainer*>(copy.get());

        // The nested children are copied before the copy is added, so the target's listeners get a
        // container that is already filled.
        if (childContainer != nullptr && copyContainer != nullptr)
            childContainer->XcontainerClone(copyContainer);

        target->XaddChild(copy.release());
    }

    // Parents are set and links bound once all copies are in, because a link may name a component
    // copied after it.
    target->XupdateChildParentContainer();
    return target->XreConnectChildComponentLinks();
}

// ---- links -----------------------------------------------------------------------------------

bool XBaseContainer::XreConnectChildComponentLinks()
{
    // One pass over the document's links: a file decides how many of them fail.
    const XLink::XBindingPass pass("XBaseContainer::XreConnectChildComponentLinks");
    // One failure does not stop the loop: the other children are still bound, and the result tells
    // that at least one failed.
    bool allConnected = true;

    for (auto* child : m_children)
    {
        auto* linked = asLinked(child);

        if (linked == nullptr || linked->XreConnectComponentLinks())
            continue;

        const auto* named = asNamed(child);
        // The pass decides only whether the line is logged; the result is false either way.
        if (XLink::XBindingPass::XcountFailure(XLink::XBindingPass::XFailure::component))
            XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:"
                                          + juce::String(child->XgetComponentID()) + " Component Name:"
                                          + (named != nullptr ? named->XgetComponentName() : juce::String()));
        allConnected = false;
    }

    return allConnected;
}

void XBaseContainer::XupdateChildParentContainer()
{
    // A container that is not itself an XComponent cannot be set as a parent, so it is logged and
    // the children stay unchanged.
    auto* self = dynamic_cast<XComponent*>(this);

    if (self == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseContainer::XupdateChildParentContainer: Invalid parent container object!");
        return;
    }

    for (auto* child : m_children)
        if (asLinked(child) != nullptr)
            if (auto* component = asComponent(child))
                component->XupdateParentContainer(self);
}

bool XBaseContainer::XcheckLinkTagName(juce::String& tag, XComponent* component)
{
    // The first child that objects ends the search; a container without connectable children
    // agrees.
    for (auto* child : m_children)
        if (auto* linked = asLinked(child); linked != nullptr && ! linked->XcheckLinkTagName(tag, component))
            return false;

    return true;
}

XLink* XBaseContainer::XgetOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex)
{
    // Walks the list instead of the ID map, so when several children share the source ID each is
    // asked until one has the link.
    for (auto* child : m_children)
        if (auto* linked = asLinked(child); linked != nullptr && child->XgetComponentID() == sourceID)
            if (auto* link = linked->XgetOutputLinkComponent(sourceID, sourceIndex, destID, destIndex))
                return link;

    return nullptr;
}

XLink* XBaseContainer::XgetInputAndOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                       int destIndex)
{
    for (auto* child : m_children)
        if (auto* linked = asLinked(child); linked != nullptr && child->XgetComponentID() == sourceID)
            if (auto* link = linked->XgetInputAndOutputLinkComponent(sourceID, sourceIndex, destID, destIndex))
                return link;

    return nullptr;
}

// ---- names, state, size ------------------------------------------------------------------------

juce::String XBaseContainer::XobtainAvailableName(juce::String name)
{
    // Only searches and reserves nothing: the name stays free until XaddName. Without a checker
    // any name is returned as it came.
    if (m_nameChecker == nullptr)
        return name;

    if (! m_nameChecker->XisNameUsed(name))
        return name;

    // Every name of the walk is the asker's text up to its trailing digits, in the asker's own
    // letter case, followed by digits and "-": a step only drops trailing digits and adds
    // digits or "-1". So a stop found for any taken name of the walk, whoever asked for it and
    // in whatever letter case, is a later name of this walk too, and only that tail is taken
    // from it.
    int kept = name.length();
    // Splits off the trailing digits: "Gain12" keeps 4 characters, "Gain". A name of digits alone
    // keeps none.
    while (kept > 0 && juce::CharacterFunctions::isDigit(name[kept - 1]))
        --kept;
    const juce::String keptText = name.substring(0, kept);
    const juce::String keptUpper = keptText.toUpperCase();

    std::vector<juce::String> passed;
    juce::String candidate = name;

    while (m_nameChecker->XisNameUsed(candidate))
    {
        passed.push_back(candidate.toUpperCase());
        const auto stop = m_nameSearchStops.find(passed.back());

        // Only a stop with the asker's own text in front may be used, since the tail is cut off at
        // that length.
        if (stop != m_nameSearchStops.end() && stop->second.startsWith(keptUpper))
        {
            // Stops are stored in upper case, so the front comes from the asker: "Gain1" with the
            // stop "GAIN4" goes on at "Gain4".
            juce::String next = keptText + stop->second.substring(kept);

            // A jump to the same name would repeat for ever; in that case the checker makes the
            // next one.
            if (next != candidate)
            {
                candidate = std::move(next);
                continue;
            }
        }

        candidate = m_nameChecker->XgenerateName(candidate);
    }

    // Every taken name passed on the way leads here now. Only taken names are remembered, and
    // none was given back since the memory was last emptied, so it holds no more names than
    // the checker; the bound only keeps hash collisions from growing it further.
    const size_t bound = static_cast<size_t>(m_children.size()) + 1024;
    // Emptying costs only time, as later searches walk step by step again. With 10 children the
    // bound is 1034 names.
    if (m_nameSearchStops.size() + passed.size() > bound)
        xforgetNameSearches();

    const juce::String stopUpper = candidate.toUpperCase();
    // If GAIN1, GAIN2 and GAIN3 were passed and Gain4 was free, all three now lead to GAIN4. The
    // next asker for Gain2 jumps there and walks on only if it has been taken since.
    for (auto& key : passed)
        m_nameSearchStops[std::move(key)] = stopUpper;

    return candidate;
}

void XBaseContainer::xforgetNameSearches()
{
    m_nameSearchStops.clear();
}

bool XBaseContainer::XuseName(const juce::String& name)
{
    // Reserves a name without a child. False means it was taken already; without a checker every
    // name is granted.
    if (m_nameChecker == nullptr)
        return true;

    if (m_nameChecker->XisNameUsed(name))
        return false;

    // The remembered searches may stay: one more taken name only makes a walk go on past its stop.
    m_nameChecker->XaddName(name);
    return true;
}

bool XBaseContainer::XreleaseName(const juce::String& name)
{
    if (m_nameChecker == nullptr)
        return true;

    // A name that was not in use is reported as false and the remembered searches are kept, since
    // nothing became free.
    if (! m_nameChecker->XisNameUsed(name))
        return false;

    m_nameChecker->XreleaseName(name);
    xforgetNameSearches();
    return true;
}

void XBaseContainer::XsetChildModifiedState(bool state)
{
    for (auto* child : m_children)
        if (auto* component = asComponent(child))
            component->XpropagateChildModifiedState(state);
}

void XBaseContainer::XsetContainerSize(int width, int height)
{
    // An unchanged size calls no listener, so a listener that sets the same size again does not
    // start a loop.
    if (width == m_width && height == m_height)
        return;

    m_width = width;
    m_height = height;
    // Goes to the list that also hears of added children; a listener registered only for removals
    // is not told.
    m_addedListeners.call([width, height](XContainerListener& listener) { listener.XcontainerSizeChangedHandler(width, height); });
}

void XBaseContainer::XdetermineMinimumContainerSize(int& right, int& bottom) const
{
    // Measured from the origin: without sizable children both stay 0, and a child lying wholly at
    // negative positions does not lower them. Children at x 100 with width 50 and x 30 with width
    // 200 give a right edge of 230.
    right = 0;
    bottom = 0;

    // A document from outside may place a child anywhere an int reaches: its extent is
    // summed in 64 bits and held at the int's end.
    for (const auto* sizable : m_sizableChildren)
    {
        // At x 2147483647 with width 10 the sum is 2147483657, held at 2147483647; in plain int it
        // would overflow.
        right = std::max(right, XCheckedNumber::XclampedInt(static_cast<juce::int64>(sizable->XgetComponentX())
                                                             + sizable->XgetComponentWidth()));
        bottom = std::max(bottom, XCheckedNumber::XclampedInt(static_cast<juce::int64>(sizable->XgetComponentY())
                                                               + sizable->XgetComponentHeight()));
    }
}

void XBaseContainer::XgetContainerAllowSize(int& count, const juce::String*& names, const int*& widths,
                                            const int*& heights, bool& flag) const
{
    // Hands out the arrays given to xsetAllowedSizes, not copies. The flag tells whether a list
    // was set at all.
    count = m_allowedSizeCount;
    names = m_allowedSizeNames;
    widths = m_allowedSizeWidths;
    heights = m_allowedSizeHeights;
    flag = m_hasSizeList;
}

XContainerEditingAttributes* XBaseContainer::XcreateEditingAttributes()
{
    // Made on the first call and kept; null when the factory gives no fitting object, and then the
    // next call tries again. The container stays the owner, and a later load can replace the
    // object, so the pointer must not be kept across one.
    if (m_editingAttributes == nullptr)
        m_editingAttributes = makeEditingAttributes();

    return m_editingAttributes.get();
}
