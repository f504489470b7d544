#pragma once
// One attribute of the key of a parameter of a described device (KEY_PARAM_ID, kept in the key
// part of an XDSPGenericParameterID) or one attribute of the device itself (DEVICE_PARAM_ID,
// kept in its XDeviceGenericParameterID part): its number, type (OrvaneGenericParamType), the
// name shown when a user enters it and its default value text. The protocol description fills
// new parameter keys with the defaults, in list order, so a field's PARAM_NUM is the position
// of its description in the list.
#include "parameter/OrvaneGenericParamType.h"

#include <juce_core/juce_core.h>

class XGenericParameterIDDescription
{
public:
    /** Reads ID (-1), PARAM_ID_D_TYPE (0), NAME and DEFAULT; answers the ID. */
    int XloadXML(const juce::XmlElement* element);
    /** Writes the element under the given tag (KEY_PARAM_ID or DEVICE_PARAM_ID). */
    bool XupdateXML(juce::FileOutputStream* stream, const juce::String& tag) const;
    void XcloneObject(XGenericParameterIDDescription* target) const;

    /** The default becomes the text; an empty text gives the type's default text. */
    void XsetupDataValue(const juce::String& text);
    /** "00" for binary, "0" for the integers and bool, "0.0" for double and float, else empty. */
    juce::String XgenerateDefaultValueString() const;
    /** Whether the text is a valid value of the type; the reason otherwise. */
    bool XvalidateDataValue(const juce::String& text, juce::String& error) const;

    int XgetID() const { return m_id; }
    void XsetID(int id) { m_id = id; }
    int XgetType() const { return m_type; }
    void XsetType(int type) { m_type = type; }
    const juce::String& XgetName() const { return m_name; }
    void XsetName(const juce::String& name) { m_name = name; }
    const juce::String& XgetDefault() const { return m_default; }

private:
    int m_id = -1;
    int m_type = X_INVALID;
    juce::String m_name;
    juce::String m_default;
};
