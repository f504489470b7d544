#pragma once
// The root of every persistent object of the control engine's object model: schematic
// components, IO points, links, IO cards, containers, design devices, proxies, presets and
// editing attributes.
//
// An object carries its object ID (also the ID of its definition), its parent (never owned),
// the component ID that its container gives it, its display order among its container's
// children, a class family code and the undo-managed flag. The flag is set while an undo record
// of an undoable container owns the object: a container or IO point that lets such an object go
// leaves it to the record instead of deleting it.
//
// Objects are made only by the factory (XcreateObject, XObjectFactory.h), which stores the
// object ID and the parent, runs the most derived XobjectInitialize and then stores the class
// family code. Overrides of the attribute readers and writers and of the property operations
// call their base first and stop when it fails; overrides of XobjectInitialize and
// XobjectClone run the base as part of their work.
//
// XML of the object model: the owner of an element writes a line break, "<" and the element
// name; the object writes its attributes (each a blank, the name, "=\"", the value and "\"")
// and ">"; the owner writes the children and the end tag. Every element carries the object ID
// as "DEF_ID", from which the reader of the parent chooses the class.
#include "foundation/XXMLUtility.h"
#include "model/OrvaneObjectID.h"

#include "parameter/XPropertyData.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <utility>

class XBaseContainer;
class XComponent;
class XConnectivityComponent;
class XIO;
class XLink;
class XNamedComponent;
class XObjectFactory;
class XSizableComponent;

class XBaseObject
{
public:
    static const juce::String C_space;       // " "
    static const juce::String C_equalQuote;  // "=\""
    static const juce::String C_endQuote;    // "\""
    static const XXMLUtility::XTag C_objectIDTag; // " DEF_ID=\""

    XBaseObject() = default;
    virtual ~XBaseObject() = default;
    XBaseObject(const XBaseObject&) = delete;
    XBaseObject& operator=(const XBaseObject&) = delete;

    /** Display order -1, class family code 9999999, undo-managed flag off; object ID, parent
        and component ID stay as they are. */
    virtual void XobjectInitialize();
    /** Copies the class family code, the component ID and the display order into the target;
        its object ID, parent and undo-managed flag stay. The flag is for derived classes. */
    virtual void XobjectClone(XBaseObject* target, bool flag);
    /** Reads the object from its element: the most derived attribute reader. */
    virtual bool XloadXML(const juce::XmlElement* element);
    /** Reads nothing (the reader of the parent took the object ID from "DEF_ID" already);
        false only without an element. */
    virtual bool XloadXMLAttribute(const juce::XmlElement* element);
    /** The most derived attribute writer, then ">". The first flag is not passed on. */
    virtual bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3);
    /** Appends " DEF_ID=\"<object ID>\"". */
    virtual bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3);
    /** Adds property 0, the component ID, read-only. */
    virtual bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2);
    /** Handles no property: false. */
    virtual bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value);
    /** Gives the object another object ID; derived classes rebuild what depends on it. */
    virtual void XreMapObjectID(OrvaneObjectID id);
    /** Called by whoever owns the object right before it deletes it (XObjectDeleter), while
        the object is still whole. An object that other threads reach lets go of them here (a
        design device leaves the physical device whose status the message thread relays): a
        call that came while its destructors ran would find it half destroyed. Nothing here. */
    virtual void XprepareForDeletion() {}

    /** The "DEF_ID" of an element read as a decimal integer; 9999999 when it has none, 0 when
        its text does not begin with a number. */
    static OrvaneObjectID XgetXMLObjectType(const juce::XmlElement* element);
    /** The factory: see XObjectFactory::XcreateObject. */
    static XBaseObject* XcreateObject(OrvaneObjectID id, XBaseObject* parent, const void* data);
    /** The one line of a reader that leaves out an element whose object is of a class its owner
        does not hold, while the rest is read: "<reader>: <tag> of object ID <id> does not belong
        here, left out". */
    static void XlogElementLeftOut(const juce::String& reader, const juce::String& tag, OrvaneObjectID id);

    OrvaneObjectID XgetObjectID() const { return m_objectID; }
    XBaseObject* XgetParent() const { return m_parent; }
    int XgetDisplayOrder() const { return m_displayOrder; }
    unsigned short XgetComponentID() const { return m_componentID; }
    int XgetClassFamilyCode() const { return m_classFamilyCode; }
    bool XisManagedByUndoSystem() const { return m_managedByUndo; }

    /** This object as a component, or null: what a dynamic cast answers, without its walk
        through the class tree, which points and links made for their parent on every build. */
    virtual XComponent* XasComponent() { return nullptr; }
    /** This object as a container, or null: answered by the two classes that join a container
        to an object (XNamedContainer, XBaseDevice). Like every answer below, not to be asked
        while the object is built or destroyed. */
    virtual XBaseContainer* XasContainer() { return nullptr; }

    // What the object is, answered by its class, in place of a dynamic cast: loading a
    // schematic asks this of every point, link and block it builds and binds, and each cast
    // walked the class tree comparing type names.
    /** This object as a connectivity component (a block with points, the only linked child), or null. */
    virtual XConnectivityComponent* XasConnectivity() { return nullptr; }
    /** This object as a sizable component, or null. */
    virtual XSizableComponent* XasSizable() { return nullptr; }
    /** This object as a named component, or null. */
    virtual XNamedComponent* XasNamed() { return nullptr; }
    /** This object as a point, or null. */
    virtual XIO* XasIO() { return nullptr; }
    /** This object as a link, or null. */
    virtual XLink* XasLink() { return nullptr; }

    void XsetComponentID(unsigned short id) { m_componentID = id; }
    void XsetDisplayOrder(int order) { m_displayOrder = order; }
    void XsetManagedByUndoSystem(bool managed) { m_managedByUndo = managed; }
    void xreParentObject(XBaseObject* parent) { m_parent = parent; }

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** A number attribute by its tag (a blank, the name and "=\""). */
    struct XNumberAttribute
    {
        const juce::String& tag;
        int value;
    };

    /** Appends, in order, each tag with its number and the closing quote, each in one write,
        leaving out the numbers that are 0; false at the first failed write. */
    static bool xappendNonZeroNumbers(juce::FileOutputStream* stream, std::initializer_list<XNumberAttribute> numbers);
    /** Appends one attribute: a blank, the name, "=\"", the value and "\"", in one write. */
    static bool xappendAttribute(juce::FileOutputStream* stream, const juce::String& name, const juce::String& value);
    /** One integer attribute from a prepared tag, without making a text of the number. */
    static bool xappendNumber(juce::FileOutputStream* stream, const juce::String& tag, int value);
    /** The same from a prepared tag (a blank, the name and "=\""). */
    static bool xappendTagged(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value);
    /** Integer attributes from prepared tags, each written when the condition holds for its
        value; false at the first failed write. */
    template <class Condition>
    static bool xappendNumbers(juce::FileOutputStream* stream, std::initializer_list<std::pair<const juce::String*, int>> numbers,
                               Condition written)
    {
        for (const auto& number : numbers)
            if (written(number.second) && ! xappendNumber(stream, *number.first, number.second))
                return false;
        return true;
    }

private:
    friend class XObjectFactory;

    OrvaneObjectID m_objectID = C_noObjectID;
    XBaseObject* m_parent = nullptr;
    unsigned short m_componentID = 0;
    int m_displayOrder = -1;
    int m_classFamilyCode = C_noClassFamilyCode;
    bool m_managedByUndo = false;
};

/** How an owner deletes an object of the model: XprepareForDeletion first, while the object is
    whole, then delete. The containers, the undo stack and every owner that holds an object in
    a unique_ptr (XOwnedObject) delete through it, so that no path deletes a design device
    that a physical device can still reach. */
struct XObjectDeleter
{
    void operator()(XBaseObject* object) const;
};

template <class T = XBaseObject>
using XOwnedObject = std::unique_ptr<T, XObjectDeleter>;
