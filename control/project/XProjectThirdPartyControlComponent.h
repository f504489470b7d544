#pragma once
// One parameter a project publishes to outside control systems under a name of its own
// (object 78105 or 114000, element "THIRD_PARTY_CONTROL_OBJECT"): the entry's name is the
// control name, its identity the DSP parameter, its precision a number passed on unread. A
// site master's compile resolves the parameter's device to a physical one and has each entry
// write its "DSP" line of the translator table.
#include "design/XBaseDevice.h"

#include "model/XNamedComponent.h"

#include "parameter/XDSPOrvaneParameterID.h"

class XProjectThirdPartyControlComponent : public XNamedComponent
{
public:
    /** Control names are padded with blanks to this many characters in the translator table
        (never cut). */
    static constexpr int C_controlIDWidth = 32;
    static const juce::String C_elementName; // "THIRD_PARTY_CONTROL_OBJECT"

    XProjectThirdPartyControlComponent() = default;
    ~XProjectThirdPartyControlComponent() override = default;

    /** The named component's initialisation, then precision 0. */
    void XobjectInitialize() override;
    /** The named component's clone, then the identity (through its own copy) and the precision
        into a third-party entry (another kind is logged and gets nothing more). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** The named component's attributes (their failure fails the load), the identity's (their
        result does not count), then PRECISION (0 when absent). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<THIRD_PARTY_CONTROL_OBJECT", the attributes and ">", "\n</THIRD_PARTY_CONTROL_OBJECT>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The named component's attributes, PRECISION, then the identity's attributes. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** The entry's identity, which it keeps owning. */
    XDSPOrvaneParameterID* XgetParameterIDObject() { return &m_parameterID; }
    const XDSPOrvaneParameterID* XgetParameterIDObject() const { return &m_parameterID; }
    /** Copies every field of the identity into the entry's. */
    void XsetParameterIDData(const XDSPOrvaneParameterID* parameter);
    int XgetPrecision() const { return m_precision; }
    void XsetPrecision(int precision) { m_precision = precision; }

    /** The physical device of the identity's device from the map (project permanent ID to
        physical ID); false, with nothing changed, for project ID 0 or an ID the map lacks. */
    bool XcompileComponent(const XDeviceIDMap& devices);

    /** Appends the entry's line of the translator table: CONTROL_ID (the name escaped, then
        padded to 32 characters), DEV ("0x" and at least 12 upper-case hexadecimal digits),
        NAME (escaped), MT, MOD, CH, AUX, PARAM and PRECISION. False when the append fails. */
    bool XgenerateThirdPartyConfigFile(juce::FileOutputStream* stream) const;

private:
    XDSPOrvaneParameterID m_parameterID;
    int m_precision = 0;
};
