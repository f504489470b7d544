#pragma once
// The part of every container that holds child objects: named, undoable and document
// containers, the control schematic, and the device, panel, project and DSP-schematic
// containers of the design side. It has no base class; a container that is also a component
// combines it with XNamedComponent (XNamedContainer), and the design devices derive from it
// directly. It reaches its own XBaseObject part by cross cast.
//
// Ownership: the container owns its children and deletes them when they are removed, unless
// a child is undo-managed (XBaseObject::XisManagedByUndoSystem): then an undo record owns it
// and the container only lets it go. The destructor deletes every child still held. Every
// deletion prepares the child first (XprepareForDeletion, through XObjectDeleter).
//
// Component IDs: each child gets a 16-bit ID unique within the container. A child that comes
// with ID 0 is given a released ID if there is one, else the first free ID above the highest
// seen (children loaded with 3 and 7 make the next one 8; once 5 is freed it is handed out
// again). A child that brings an ID held by another is still taken, logged, and cannot be
// found by that ID while the first holder stays; when one of the two goes, the ID stays
// reserved for the other, which can then be found by it.
//
// Names: with a name checker (created by the factory for the kinds that want one) the names
// of named children are kept unique without regard to case; a clashing name is replaced by a
// generated one when the child is added.
//
// Listeners (not owned) are told on the caller's thread; every event but the removal goes to
// the child-added list. No locks: callers use a container tree from one thread at a time.
#include "model/OrvaneModelTypes.h"
#include "model/XBaseObject.h"
#include "model/XComponentEditingAttributes.h"
#include "model/XListenerList.h"

#include "identity/XUniqueID.h"
#include "identity/XUniqueName.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

class XComponent;
class XLink;
class XSizableComponent;

/** Observers of a container. No class of the engine implements it. */
class XContainerListener
{
public:
    virtual ~XContainerListener() = default;
    virtual void XchildAddedHandler(XBaseObject* child) = 0;
    virtual void XchildRemovedHandler(XBaseObject* child) = 0;
    virtual void XcontainerSizeChangedHandler(int width, int height) = 0;
    virtual void XcontainerBackgroundChangedHandler(juce::String& colourName, juce::String& imageName) = 0;
    virtual void XundoStartedHandler() = 0;
    virtual void XundoFinishedHandler() = 0;
};

class XBaseContainer
{
public:
    static const juce::String C_containerWidthTag;  // " CONTAINER_WIDTH=\""
    static const juce::String C_containerHeightTag; // " CONTAINER_HEIGHT=\""
    static const juce::String C_endQuoteTag;        // "\""

    XBaseContainer();
    /** Deletes every child still held, then the editing attributes. Listeners are not told. */
    virtual ~XBaseContainer();
    XBaseContainer(const XBaseContainer&) = delete;
    XBaseContainer& operator=(const XBaseContainer&) = delete;

    /** Deep copy of the children into the target (built through the factory, cloned, added),
        then the target's links re-bound. */
    virtual bool XcontainerClone(XBaseContainer* target);
    /** Reads the children from the owner's element (whose attributes the owner has read):
        allowed element names only, created by their DEF_ID (none or 9999999 skipped), loaded
        and added; then "EDIT_ATTR" and the links. A child of a class the container does not
        hold (xholdsChild) is left out with one line and the rest is read. False at the first
        child that cannot be made, cannot be loaded or is not accepted once read
        (xacceptLoadedChild; the children before it stay). */
    virtual bool XloadContainerXML(const juce::XmlElement* element);
    /** The object ID the reader builds a child element as: its DEF_ID, but for the system
        Dante IO elements, which their "DEF_NAME" names. */
    static OrvaneObjectID XgetChildObjectType(const juce::XmlElement& element);
    /** Writes every child in list order, then the editing attributes. */
    virtual bool XupdateContainerXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3);
    virtual bool XloadContainerXMLFromResource(const char* name);
    virtual bool XloadContainerXMLFromDataBuffer(unsigned char* data, unsigned int size);
    virtual bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors);
    virtual bool XcreateObjectControlPanel(XBaseObject* object, juce::Array<XBaseObject*>& panels, juce::StringArray& names);
    virtual bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child);
    /** Whether a component may be pasted here; each container kind tests its bit of the mask. */
    virtual bool XallowComponentPaste(unsigned int mask);
    virtual XBaseObject* XgetChildComponent(unsigned short id);
    virtual juce::String XgetChildComponentName(unsigned short id);
    /** Stores the size; the listeners hear of it only when it changes. */
    virtual void XsetContainerSize(int width, int height);
    /** Takes the child over (a null child is logged and ignored). */
    virtual void XaddChild(XBaseObject* child);
    /** Lets the child go: links detached, name and ID released, display orders closed up,
        listeners told, and the child deleted unless it is undo-managed. */
    virtual void XremoveChild(XBaseObject* child);
    virtual void XremoveChild(unsigned short id);
    /** Removes every child, each with its notification. */
    virtual void XclearContainer();
    virtual bool XcreateDefaultChild();

    /** Creates the name checker and the 32-bit ID allocator as the flags say (replacing any
        earlier ones); called by the factory. */
    void XinitContainerChecker(bool nameChecker, bool id32);
    bool XhasNameChecker() const { return m_nameChecker != nullptr; }
    bool XhasUnique32BitIDs() const { return m_unique32BitIDs != nullptr; }

    /** CONTAINER_WIDTH and CONTAINER_HEIGHT, 0 when absent, stored without notification. */
    bool XloadContainerXMLAttribute(const juce::XmlElement* element);
    bool XupdateContainerXMLAttribute(juce::FileOutputStream* stream);

    const juce::Array<XBaseObject*>& XgetAllChildrenArray() const { return m_children; }
    int XgetNumberOfChild() const { return m_children.size(); }
    /** The child at index, then index advanced; null past the end (index unchanged). */
    XBaseObject* XgetNextObject(int& index) const;
    /** The first child whose display order is order, or null; order is advanced in both
        cases, so a loop from 0 visits the children in display order. */
    XBaseObject* XgetNextOrderedObject(int& order) const;
    /** Moves a child within the list; display orders stay. */
    void XmoveChildOrder(int from, int to);

    /** Every other child at or after order moves one on; the child (if held) takes order. */
    void XinsertChildDisplayOrder(XBaseObject* child, int order);
    void XinsertChildDisplayOrder(unsigned short id, int order);
    void XinsertChildDisplayOrderToLast(XBaseObject* child);
    void XinsertChildDisplayOrderToLast(unsigned short id);
    /** Orders become 0 to n-1, keeping their sequence (ties in list order). */
    void XreArrangeChildDisplayOrder();

    /** Every child with links re-binds them; false (logged per child) when any failed. */
    bool XreConnectChildComponentLinks();
    /** Tells every child with links which container component holds it. */
    void XupdateChildParentContainer();
    bool XcheckLinkTagName(juce::String& tag, XComponent* component);
    XLink* XgetOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex);
    XLink* XgetInputAndOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex);

    /** The name if it is free (or names are not checked), else the first free generated one;
        nothing is reserved. */
    juce::String XobtainAvailableName(juce::String name);
    /** Reserves the name; false when it is taken. Always true without a name checker. */
    bool XuseName(const juce::String& name);
    /** Releases the name; false when it was not reserved. Always true without a name checker. */
    bool XreleaseName(const juce::String& name);

    /** Passes the modified state down to every child that is a component. */
    void XsetChildModifiedState(bool state);

    int XgetContainerWidth() const { return m_width; }
    int XgetContainerHeight() const { return m_height; }
    /** The right and bottom extent of the sizable children (0 without any). */
    void XdetermineMinimumContainerSize(int& right, int& bottom) const;
    void XgetContainerAllowSize(int& count, const juce::String*& names, const int*& widths, const int*& heights,
                                bool& flag) const;
    bool XisContainerSizeAutoExpandable() const { return m_autoExpandable; }
    bool XgetchildPrintable() const { return m_childPrintable; }
    OrvaneSelectionPanelTreeItems XgetComponentTreeType() const { return m_treeType; }
    void XoverrideComponentTreeType(OrvaneSelectionPanelTreeItems type) { m_treeType = type; }

    XContainerEditingAttributes* XgetEditingAttributes() const { return m_editingAttributes.get(); }
    /** Creates the editing attributes (object 231001) when there are none; returns them. */
    XContainerEditingAttributes* XcreateEditingAttributes();

    void XaddChildAddedListener(XContainerListener* listener) { m_addedListeners.add(listener); }
    void XaddChildRemovedListener(XContainerListener* listener) { m_removedListeners.add(listener); }
    void XaddChildModifiedListener(XContainerListener* listener) { m_modifiedListeners.add(listener); }
    void XremoveChildAddedListener(XContainerListener* listener) { m_addedListeners.remove(listener); }
    void XremoveChildRemovedListener(XContainerListener* listener) { m_removedListeners.remove(listener); }
    void XremoveChildModifiedListener(XContainerListener* listener) { m_modifiedListeners.remove(listener); }

protected:
    /** The element names accepted as children (the array must outlive the container). */
    void xsetAllowedChildElementNames(const juce::String* names, int count);
    void xsetAllowedSizes(int count, const juce::String* names, const int* widths, const int* heights);
    void xsetContainerSizeAutoExpandable(bool expandable) { m_autoExpandable = expandable; }
    void xsetChildPrintable(bool printable) { m_childPrintable = printable; }
    /** Stores the size without telling anybody (loading, cloning). */
    void xstoreContainerSize(int width, int height);
    /** Whether a child of this class may be loaded here: one of another class is written under
        an element of its own, which the container would not read back, so the reader leaves it
        out. All by default. */
    virtual bool xholdsChild(const XBaseObject& child) const;
    /** Asked for each child the reader has read, before it is added: false ends the load with
        false and the child is not added (a container that bounds what a document may build
        refuses there). True by default. */
    virtual bool xacceptLoadedChild(XBaseObject& child);
    /** Asked once every child of the element was read and added, before their links are
        bound: false ends the load with false and binds nothing. By default the links that
        would be bound to the wrong component are refused there (xdropForeignSourceLinks with
        "XBaseContainer->XloadContainerXML"). */
    virtual bool xacceptLoadedChildren();
    /** A link is bound to the component its source ID names: one held by a point of another
        component than that would be left pointing at it once it was removed, since it knows
        nothing of the link. Every such link of the connectivity children is logged at level 1
        ("<reader>: Link from component <id> output|input <index> names component <source> as
        its source") and taken away from its point, before any link is bound; false when there
        was one. A source ID that names no connectivity child leaves that end unbound. */
    bool xdropForeignSourceLinks(const juce::String& reader);
    /** The one line of a reader that leaves out a child of a class its owner does not hold:
        "<reader>: <tag> of object ID <id> does not belong here, left out". */
    static void xlogSkippedChild(const char* reader, const juce::String& tag, OrvaneObjectID id);
    /** This container as an object (its XBaseObject part), or null. */
    XBaseObject* xselfObject();
    /** The child's ID entry and list entry go; the caller decides what becomes of the child. */
    void xdetachChild(XBaseObject* child);
    XListenerList<XContainerListener>& xaddedListeners() { return m_addedListeners; }

private:
    bool xisAllowedChildElement(const juce::String& tag) const;
    /** Forgets where the searches for free names stopped: a name given back may be one they
        passed over. */
    void xforgetNameSearches();

    juce::Array<XBaseObject*> m_children;
    /** The children that are sizable, found once when they come: a document container sizes
        itself from them after every addition. */
    juce::Array<XSizableComponent*> m_sizableChildren;
    const juce::String* m_allowedChildNames = nullptr;
    OrvaneSelectionPanelTreeItems m_treeType = OrvaneSelectionPanelTreeItems_None;
    int m_allowedChildCount = 0;
    int m_lastDisplayOrder = -1;
    int m_width = 3000;
    int m_height = 2000;
    int m_allowedSizeCount = 0;
    const juce::String* m_allowedSizeNames = nullptr;
    const int* m_allowedSizeWidths = nullptr;
    const int* m_allowedSizeHeights = nullptr;
    bool m_hasSizeList = false;
    XListenerList<XContainerListener> m_addedListeners;
    bool m_autoExpandable = false;
    bool m_childPrintable = false;
    std::unordered_map<unsigned short, XBaseObject*> m_byComponentID;
    std::unique_ptr<XUnique16BitID> m_componentIDs;
    std::unique_ptr<XUniqueName> m_nameChecker;
    /** For a taken name passed by a search for a free name (upper-cased, as the checker
        compares names), the upper-cased name that search stopped at. The names generated from
        a name always come in the same sequence, the sequence of any name of it is the rest of
        that sequence, and letter case changes only the text the names start with. Every name
        of a sequence before its stop is still taken as long as no name was given back, so a
        later search that meets any of them goes on from the stop: a document of many blocks of
        one name, of that name in several letter cases, or of the names generated from it, is
        named in time in proportion to them rather than to their square. Emptied whenever a
        name is given back or the checker is replaced. */
    std::unordered_map<juce::String, juce::String> m_nameSearchStops;
    std::unique_ptr<XUnique32BitID> m_unique32BitIDs;
    XListenerList<XContainerListener> m_removedListeners;
    XListenerList<XContainerListener> m_modifiedListeners;
    std::unique_ptr<XContainerEditingAttributes> m_editingAttributes;
};
