#pragma once
// The static description of one kind of object, keyed by its definition ID (the object ID of
// the objects built from it): a DSP or control-logic block, a container, a device model, a
// panel control, a protocol, a Lua driver. Every definition kind derives from this base, and
// most from XManufacturerDefinition; each kind adds its attributes and children to one
// DEFINITION element of a definition library file (root ORVANE, then LIBRARY, then DEFINITION).
//
// Boolean attributes are true only for the exact text "TRUE"; integers are read from their
// leading sign and digits. A library owns its definitions; definitions hold no lock and are only
// read once loaded.
#include <juce_core/juce_core.h>

class XObjectDefinition
{
public:
    XObjectDefinition() = default;
    virtual ~XObjectDefinition() = default;

    /** Reads ID; 0 (with a level-1 line) when it is 0 and zero IDs are not allowed, else reads
        HIDDEN, NAME, DESC, CAT1 and CAT2 and answers the ID. A null element answers 0. */
    virtual unsigned int XloadXML(const juce::XmlElement* element);
    /** Appends ID, NAME, DESC, CAT1 and CAT2 (HIDDEN is not written); the caller writes the
        element around them. False at the first failed write. */
    virtual bool XupdateXML(juce::FileOutputStream* stream);
    /** Copies ID, name, description, the zero-ID flag, hidden and the categories; not the
        deleted mark. A null target is ignored. */
    virtual void XcloneObject(XObjectDefinition* target);
    /** The values of a user-made Lua driver definition: "Custom Defined", "Others", visible. */
    virtual void XinitDefinitionForLuaDriver();
    virtual void XupdateDefinitionForLuaDriverSave() {}

    unsigned int XgetDefinitionID() const { return m_definitionID; }
    const juce::String& XgetDefinitionName() const { return m_name; }
    const juce::String& XgetDefinitionDescription() const { return m_description; }
    const juce::String& XgetDefinitionCategory1() const { return m_category1; }
    const juce::String& XgetDefinitionCategory2() const { return m_category2; }
    bool XisHidden() const { return m_hidden; }
    bool XisMarkedDeleted() const { return m_markedDeleted; }
    bool XisZeroIDAllowed() const { return m_zeroIDAllowed; }

    void XsetDefinitionID(unsigned int id) { m_definitionID = id; }
    void XsetDefinitionName(const juce::String& name) { m_name = name; }
    void XsetDefinitionDescription(const juce::String& description) { m_description = description; }
    void XsetDefinitionCategory1(const juce::String& category) { m_category1 = category; }
    void XsetDefinitionCategory2(const juce::String& category) { m_category2 = category; }
    void XsetMarkedDeleted(bool deleted) { m_markedDeleted = deleted; }

protected:
    XObjectDefinition(const XObjectDefinition&) = default;
    XObjectDefinition& operator=(const XObjectDefinition&) = default;

    /** A blank, the name, "=" and the value in double quotes. */
    static bool xwriteAttribute(juce::FileOutputStream* stream, const char* name, const juce::String& value);
    /** An integer attribute: the decimal number of its leading sign and digits (blanks before
        them skipped), 0 when there are none, fallback when the attribute is absent. A number
        beyond the 32-bit range is held at the nearer limit, so that no file can make the
        reader overflow. */
    static int xreadInteger(const juce::XmlElement* element, const juce::String& name, int fallback);
    /** The same reading of a text. */
    static int xparseInteger(const juce::String& text);
    /** A boolean attribute: true only for the exact text "TRUE". */
    static bool xreadFlag(const juce::XmlElement* element, const juce::String& name);

    unsigned int m_definitionID = 0;
    juce::String m_name;
    juce::String m_description;
    /** Parameter definitions number their parameters from 0, so 0 is a valid ID for them. */
    bool m_zeroIDAllowed = false;
    bool m_markedDeleted = false;
    bool m_hidden = false;
    juce::String m_category1;
    juce::String m_category2;
};
