/*
 * The undo stack is filled by the add and remove overrides and by outside callers recording
 * modifications, and is emptied group by group by an undo. An undo pops entries newest first down
 * to the next group start, sorts them into components and links, then works in three passes:
 * changed and removed components are put back, links are undone, and added components are taken
 * out last. The child overrides run again during those passes, and the in-progress flag keeps them
 * from recording the undo itself.
 */
#include "model/XUndoableContainer.h"

#include "model/XLinkParticipants.h"

#include "foundation/XLogger.h"

#include <utility>
#include <vector>

// The object pointer is set either way; the owning pointer is filled only when the entry is to
// delete the object.
XUndoEntry::XUndoEntry(OrvaneUndoActionType action, XBaseObject* object, bool owned)
    : m_action(action), m_object(object), m_owned(owned ? object : nullptr)
{
}

// The plain pointer stays set after the hand-over, so XgetObject still answers while XownsObject
// turns false.
XOwnedObject<> XUndoEntry::XreleaseObject()
{
    return std::move(m_owned);
}

XUndoableContainer::~XUndoableContainer()
{
    XclearUndoBuffer();
}

void XUndoableContainer::XpushUndoBufferStart()
{
    if (! xisRecording() || m_groupOpen)
        return;

    // A group start left on top by an earlier undo or by an empty group is reused, so two never
    // stand in a row from here.
    if (! m_undoStack.empty() && m_undoStack.back()->XgetAction() == ORVANE_UNDO_GROUP_START)
        return;

    m_undoStack.push_back(std::make_unique<XUndoEntry>(ORVANE_UNDO_GROUP_START, nullptr, false));
}

void XUndoableContainer::XpushUndoBufferMultiObjectStart()
{
    // The start has to be pushed before the flag is set, because XpushUndoBufferStart does nothing
    // while a group is open.
    XpushUndoBufferStart();
    m_groupOpen = true;
}

void XUndoableContainer::XstopUndoBufferMultiObject()
{
    // The flag is no counter: a single stop ends the group, however many times it was opened.
    m_groupOpen = false;
}

// Records of A, A, B, A within one group leave three entries: the second A is dropped against the
// first, while the last one meets B on top and is pushed. A group start on top also leads to a
// push, so a new group gets its own first state.
XUndoableContainer::Coalescing XUndoableContainer::xcoalesceWithTop(XBaseObject* object) const
{
    // Only a modify entry with an object on top is looked at; below one, an object of any
    // class is copied.
    if (m_undoStack.empty() || m_undoStack.back() == nullptr)
        return Coalescing::push;

    const XUndoEntry& top = *m_undoStack.back();

    if (top.XgetAction() != ORVANE_UNDO_MODIFY || top.XgetObject() == nullptr)
        return Coalescing::push;

    // Compared by component ID and not by pointer, since the top entry holds a copy and never the
    // live component.
    if (dynamic_cast<XSizableComponent*>(object) != nullptr)
        return top.XgetObject()->XgetComponentID() == object->XgetComponentID() ? Coalescing::keepTop : Coalescing::push;

    if (const auto* link = dynamic_cast<XUndoableLink*>(object))
        return dynamic_cast<XUndoableLink*>(top.XgetObject()) != nullptr && link->XisSameUndoLink(top.XgetObject())
                   ? Coalescing::keepTop
                   : Coalescing::push;

    return Coalescing::unhandled;
}

void XUndoableContainer::XpushUndoBuffer(OrvaneUndoActionType action, XBaseObject* object)
{
    if (! xisRecording())
        return;

    if (object == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XpushUndoBuffer: Trying to push in empty object. Ignored!");
        return;
    }

    if (action == ORVANE_UNDO_MODIFY)
    {
        const Coalescing coalescing = xcoalesceWithTop(object);

        if (coalescing == Coalescing::keepTop)
            return;

        if (coalescing == Coalescing::unhandled)
        {
            XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XpushUndoBuffer: Unhandled object type! Abort push!");
            return;
        }

        XOwnedObject<> copy(XBaseObject::XcreateObject(object->XgetObjectID(), object->XgetParent(), nullptr));

        if (copy == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XpushUndoBuffer: Error creating a copy of the object! Abort push!");
            return;
        }

        // XobjectClone writes from the object it is called on into its argument: the live state
        // goes into the copy here, and the undo calls it the other way round. The caller must
        // therefore record before it changes the object.
        object->XobjectClone(copy.get(), false);
        copy->XsetManagedByUndoSystem(true);
        m_undoStack.push_back(std::make_unique<XUndoEntry>(ORVANE_UNDO_MODIFY, copy.release(), true));
        return;
    }

    // The object stays with its container; the entry holds a bare pointer, which
    // XforgetUndoEntriesOf must drop if the object is deleted while not being recorded.
    if (action == ORVANE_UNDO_ADD)
    {
        m_undoStack.push_back(std::make_unique<XUndoEntry>(ORVANE_UNDO_ADD, object, false));
        return;
    }

    if (action == ORVANE_UNDO_DELETE)
    {
        object->XsetManagedByUndoSystem(true);
        m_undoStack.push_back(std::make_unique<XUndoEntry>(ORVANE_UNDO_DELETE, object, true));
        return;
    }

    XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XpushUndoBuffer: Invalid Type :" + juce::String(static_cast<int>(action)));
}

// The group start is left in place as the mark where an undo stops. With start, add A, start, add
// B on the stack, an undo takes B and leaves the second start on top; the next undo drops it
// through XpopUndoStart and reaches A.
std::unique_ptr<XUndoEntry> XUndoableContainer::xpopEntry()
{
    // Entries are made as they are pushed, so none is null; should one be, it goes.
    if (! m_undoStack.empty() && m_undoStack.back() == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XpopUndoBuffer: Null undo entry detected");
        m_undoStack.pop_back();
        return nullptr;
    }

    if (m_undoStack.empty() || m_undoStack.back()->XgetAction() == ORVANE_UNDO_GROUP_START)
        return nullptr;

    std::unique_ptr<XUndoEntry> entry = std::move(m_undoStack.back());
    m_undoStack.pop_back();

    // The mark goes as the object leaves the stack, so that its next holder can delete it in the
    // ordinary way.
    if (entry->XgetObject() != nullptr)
        entry->XgetObject()->XsetManagedByUndoSystem(false);

    return entry;
}

bool XUndoableContainer::XpopUndoBuffer(OrvaneUndoActionType& action, XBaseObject*& object)
{
    std::unique_ptr<XUndoEntry> entry = xpopEntry();

    // On false both output arguments keep the values they came with.
    if (entry == nullptr)
        return false;

    action = entry->XgetAction();
    object = entry->XgetObject();
    entry->XreleaseObject().release(); // the caller owns it now
    return true;
}

void XUndoableContainer::XpopUndoStart()
{
    while (! m_undoStack.empty() && (m_undoStack.back() == nullptr || m_undoStack.back()->XgetAction() == ORVANE_UNDO_GROUP_START))
    {
        if (m_undoStack.back() == nullptr)
            XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::xpopUndoStart: Null undo entry detected");

        m_undoStack.pop_back();
    }
}

bool XUndoableContainer::XisUndoBufferEmpty()
{
    // After the last group is undone its start is still on the stack, so the query removes it and
    // can change the entry count.
    if (m_undoStack.size() == 1 && m_undoStack.back()->XgetAction() == ORVANE_UNDO_GROUP_START)
        m_undoStack.pop_back();

    return m_undoStack.empty();
}

// An older add entry may point at an object that a newer delete entry has just deleted. Dropping
// an entry touches only what it owns, so that pointer is not followed.
void XUndoableContainer::XclearUndoBuffer()
{
    // Popped newest first, as the stack would give them.
    while (! m_undoStack.empty())
        m_undoStack.pop_back();
}

// Entries that own the object are kept, since they are what keeps it alive.
void XUndoableContainer::XforgetUndoEntriesOf(const XBaseObject* object)
{
    for (auto it = m_undoStack.begin(); it != m_undoStack.end();)
    {
        if ((*it)->XgetObject() == object && ! (*it)->XownsObject())
            it = m_undoStack.erase(it);
        else
            ++it;
    }
}

namespace
{
// Keeps an entry's object alive between the passes; the plain pointer remains usable after
// ownership has been given away.
struct TakenEntry
{
    OrvaneUndoActionType action;
    XBaseObject* object;
    XOwnedObject<> owned;
};

void logInvalidAction(OrvaneUndoActionType action)
{
    XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XperformUndoAction: Invalid Action:" + juce::String(static_cast<int>(action)));
}
} // namespace

void XUndoableContainer::XperformUndoAction()
{
    // Set before the started handlers and cleared after the finished ones, so changes made by
    // listeners in between are not recorded either.
    m_undoInProgress = true;
    xaddedListeners().call([](XContainerListener& listener) { listener.XundoStartedHandler(); });

    XpopUndoStart();

    std::vector<TakenEntry> components;
    std::vector<TakenEntry> links;

    // Newest first matters when a component was modified twice with another entry between: the
    // oldest copy is applied last and its state remains.
    while (std::unique_ptr<XUndoEntry> entry = xpopEntry())
    {
        XBaseObject* object = entry->XgetObject();
        TakenEntry taken { entry->XgetAction(), object, entry->XreleaseObject() };

        if (object == nullptr)
            continue;

        if (dynamic_cast<XSizableComponent*>(object) != nullptr)
            components.push_back(std::move(taken));
        else if (dynamic_cast<XUndoableLink*>(object) != nullptr)
            links.push_back(std::move(taken));
        else
            XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XperformUndoAction: Undo Pop operation. Unknown object type :"
                                          + juce::String(object->XgetObjectID()));
    }

    for (auto& taken : components)
    {
        switch (taken.action)
        {
            case ORVANE_UNDO_MODIFY:
            {
                // The copy knows its component only by ID. A component modified and then removed
                // in one group is found here, because its removal was popped and undone first.
                auto* live = dynamic_cast<XSizableComponent*>(XgetChildComponent(taken.object->XgetComponentID()));

                if (live != nullptr)
                {
                    taken.object->XobjectClone(live, false);
                    live->XinvokeDataModelUpdatedCallback();
                }
                else
                {
                    XLogger::Xlog(XLOG_ERROR, "XUndoableContainer::XperformUndoAction: Cannot obtain object to undo. Object ID:"
                                                  + juce::String(taken.object->XgetComponentID()));
                }

                taken.owned.reset();
                break;
            }

            case ORVANE_UNDO_DELETE:
                // The container takes ownership back, and the pointer in the taken entry serves
                // for the naming below.
                XaddChild(taken.owned.release());

                if (auto* named = dynamic_cast<XNamedComponent*>(taken.object))
                    named->XsetName(named->XgetComponentName());
                break;

            // Left to the last pass, so that links are undone while the added component still
            // exists.
            case ORVANE_UNDO_ADD:
                break;

            default:
                logInvalidAction(taken.action);
        }
    }

    // Runs after removed components are back among the children, so a link can be reconnected to
    // one of them.
    for (auto& taken : links)
    {
        auto* link = dynamic_cast<XUndoableLink*>(taken.object);

        switch (taken.action)
        {
            case ORVANE_UNDO_MODIFY:
                link->XundoRestoreSavedState(*this);
                taken.owned.reset();
                break;

            case ORVANE_UNDO_DELETE:
                // Back in its point the link belongs to the point; refused, it is deleted here.
                if (link->XundoReconnectRemoved())
                    taken.owned.release();
                else
                    taken.owned.reset();
                break;

            case ORVANE_UNDO_ADD:
                link->XundoRemoveAdded();
                break;

            default:
                logInvalidAction(taken.action);
        }
    }

    // A component added and removed in one group was put back by the first pass and is deleted
    // here, which leaves the container as it was before the group.
    for (auto& taken : components)
    {
        if (taken.action == ORVANE_UNDO_ADD)
            XremoveChild(taken.object);
        else if (taken.action != ORVANE_UNDO_MODIFY && taken.action != ORVANE_UNDO_DELETE)
            logInvalidAction(taken.action);
    }

    xaddedListeners().call([](XContainerListener& listener) { listener.XundoFinishedHandler(); });
    m_undoInProgress = false;
    XreArrangeChildDisplayOrder();
}

void XUndoableContainer::XaddChild(XBaseObject* child)
{
    // The child joins the container before its entry is made; the two pushes check for themselves
    // whether recording is on.
    XNamedContainer::XaddChild(child);
    XpushUndoBufferStart();
    XpushUndoBuffer(ORVANE_UNDO_ADD, child);
}

void XUndoableContainer::XremoveChild(XBaseObject* child)
{
    // Null or an object that is not a child here never reaches the stack.
    if (child == nullptr || ! XgetAllChildrenArray().contains(child))
    {
        XNamedContainer::XremoveChild(child); // logs
        return;
    }

    if (! xisRecording())
    {
        // The child is deleted by the removal: no entry may keep pointing at it.
        XforgetUndoEntriesOf(child);
        XNamedContainer::XremoveChild(child);
        return;
    }

    // Marked first, so that the removal leaves it alive for the entry that takes it over.
    child->XsetManagedByUndoSystem(true);
    XNamedContainer::XremoveChild(child);
    XpushUndoBufferStart();
    XpushUndoBuffer(ORVANE_UNDO_DELETE, child);
}

void XUndoableContainer::XclearContainer()
{
    // The entries go along with the children, since add entries would otherwise point at children
    // no longer there.
    XNamedContainer::XclearContainer();
    XclearUndoBuffer();
}
