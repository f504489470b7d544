#pragma once
// What the containers of this folder ask of the classes that carry links, without knowing
// those classes: a connectivity component answers for the links of its IO points, and a link
// replays itself when an undo reaches one of its entries. The connectivity component and the
// link implement these interfaces; a container finds them by cross cast.
#include <juce_core/juce_core.h>

class XBaseContainer;
class XBaseObject;
class XComponent;
class XLink;

/** A child of a container whose IO points hold links to other children. */
class XLinkedChild
{
public:
    virtual ~XLinkedChild() = default;

    /** Every IO point re-binds its links, whose ends are found by component ID in the
        container; false when any link could not be bound. */
    virtual bool XreConnectComponentLinks() = 0;
    /** False when the tag is already used by a link of this component. */
    virtual bool XcheckLinkTagName(juce::String& tag, XComponent* component) = 0;
    /** The live link from this component's point sourceIndex to point destIndex of the
        component destID, or null. */
    virtual XLink* XgetOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                           int destIndex) = 0;
    virtual XLink* XgetInputAndOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                   int destIndex) = 0;
};

/** A link as the undo of an undoable container replays it. Ownership: a link taken off the
    undo stack from a delete entry belongs to the undo until XundoReconnectRemoved takes it
    back into its IO point; a link of an add entry belongs to its IO point throughout. */
class XUndoableLink
{
public:
    virtual ~XUndoableLink() = default;

    /** True when the other object is a link between the same two points: modify entries of
        one link in a row keep only the first saved state. */
    virtual bool XisSameUndoLink(const XBaseObject* other) const = 0;
    /** Called on a saved copy: copies its state back into the live link it was taken from,
        found in the container; the copy stays the caller's. */
    virtual void XundoRestoreSavedState(XBaseContainer& container) = 0;
    /** Called on a removed link: puts it back into its source point. True when the point took
        it over; false (logged) leaves it to the caller, which deletes it. */
    virtual bool XundoReconnectRemoved() = 0;
    /** Called on an added link: takes it out of its points, which delete it. */
    virtual void XundoRemoveAdded() = 0;
};
