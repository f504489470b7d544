#pragma once
// A named container that records additions, removals and modifications of its children (and,
// through their IO points, of links) as undo entries on a stack, and undoes the newest group
// of entries on request. There is no redo: what an undo does records nothing.
//
// Groups: every single addition or removal forms a group of its own (a group start, then its
// entry). Between XpushUndoBufferMultiObjectStart and XstopUndoBufferMultiObject everything
// falls into one group, which one undo takes back at once. Modify entries keep a copy of the
// object taken before the change; several modifications of one object in a row keep only the
// first copy, so an undo returns to the state before the first. Nothing is recorded while
// undo is disabled (a container disables it while it reads itself) or while an undo runs.
//
// Ownership: an entry of a removal owns the removed object, an entry of a modification owns
// its copy; both objects are marked undo-managed while the entry holds them, so the container
// or IO point that let them go does not delete them. An entry of an addition only refers to
// the live object; when the container deletes a child outside the undo (undo disabled), the
// entries that refer to it are dropped, so no entry is left pointing at a deleted object.
#include "model/XNamedContainer.h"

#include <deque>
#include <memory>

enum OrvaneUndoActionType : int
{
    ORVANE_UNDO_ADD = 1,
    ORVANE_UNDO_MODIFY = 2,
    ORVANE_UNDO_DELETE = 3,
    ORVANE_UNDO_GROUP_START = 4
};

/** One entry: the action and its object, owned or only referred to. */
class XUndoEntry
{
public:
    XUndoEntry() = default;
    XUndoEntry(OrvaneUndoActionType action, XBaseObject* object, bool owned);

    OrvaneUndoActionType XgetAction() const { return m_action; }
    XBaseObject* XgetObject() const { return m_object; }
    bool XownsObject() const { return m_owned != nullptr; }
    /** Hands the owned object out (null when the entry only refers to its object). */
    XOwnedObject<> XreleaseObject();

private:
    OrvaneUndoActionType m_action = static_cast<OrvaneUndoActionType>(0);
    XBaseObject* m_object = nullptr;
    /** Deleted as a container deletes its children: a device the user removed still listens
        to its physical device until it leaves it. */
    XOwnedObject<> m_owned;
};

class XUndoableContainer : public XNamedContainer
{
public:
    XUndoableContainer() = default;
    /** Empties the stack (deleting what the entries own) before the children go. */
    ~XUndoableContainer() override;

    void XdisableUndo() { m_undoDisabled = true; }
    void XenableUndo() { m_undoDisabled = false; }
    bool XisUndoDisabled() const { return m_undoDisabled; }

    /** Opens a group unless recording is off, a multi-object group is open or the top entry
        already is a group start. */
    void XpushUndoBufferStart();
    void XpushUndoBufferMultiObjectStart();
    void XstopUndoBufferMultiObject();
    /** Records one entry. A delete entry takes the object over; a modify entry takes a copy
        made through the factory, unless the top entry is a modify entry with an object: then
        a record of the same component (link) is left out, and one of an object that is neither
        a sizable component nor a link is refused ("Unhandled object type"), where elsewhere
        its copy is pushed and the undo drops it. Refused entries are logged and change
        nothing. */
    void XpushUndoBuffer(OrvaneUndoActionType action, XBaseObject* object);
    /** Takes the top entry off unless it is a group start (false then, and on an empty
        stack). The object's undo-managed mark is cleared; the caller owns the object of a
        modify or delete entry. */
    bool XpopUndoBuffer(OrvaneUndoActionType& action, XBaseObject*& object);
    /** Takes the group starts off the top. */
    void XpopUndoStart();
    /** True when nothing is left to undo (a lone group start is dropped). */
    bool XisUndoBufferEmpty();
    /** Drops every entry and deletes what they own. */
    void XclearUndoBuffer();
    /** Undoes the newest group. */
    void XperformUndoAction();
    /** Drops the entries that refer to the object without owning it: for whoever deletes an
        object outside the undo (an IO point deleting a link while undo is disabled). */
    void XforgetUndoEntriesOf(const XBaseObject* object);
    int XgetUndoEntryCount() const { return static_cast<int>(m_undoStack.size()); }

    void XaddChild(XBaseObject* child) override;
    void XremoveChild(XBaseObject* child) override;
    using XNamedContainer::XremoveChild;
    void XclearContainer() override;

private:
    bool xisRecording() const { return ! m_undoDisabled && ! m_undoInProgress; }
    /** Takes the top entry off whole; null on an empty stack or at a group start. */
    std::unique_ptr<XUndoEntry> xpopEntry();
    enum class Coalescing
    {
        push,
        keepTop,
        unhandled
    };
    /** What a modify record of the object does against the top entry, when that is a modify
        entry with an object: kept out (the top holds the first state of the same component or
        link), refused (neither a sizable component nor a link); else it is pushed. */
    Coalescing xcoalesceWithTop(XBaseObject* object) const;

    std::deque<std::unique_ptr<XUndoEntry>> m_undoStack;
    bool m_undoInProgress = false;
    bool m_groupOpen = false;
    bool m_undoDisabled = false;
};
