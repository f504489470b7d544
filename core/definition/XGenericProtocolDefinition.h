#pragma once
// A definition of the generic protocol library: one device protocol described in XML
// (XGenericProtocolDescription, held by value) with the object and manufacturer attributes and
// the custom flag (CUSTOM="TRUE" for the protocols users define, which are saved to and read
// from the custom protocol file "CustomGenericProtocolConf.xml", XML type 4).
#include "definition/XManufacturerDefinition.h"
#include "generic/XGenericProtocolDescription.h"

#include <atomic>
#include <cstdint>

class XGenericProtocolDefinition : public XManufacturerDefinition
{
public:
    /** Custom protocols are numbered above the built-in ones, from here up. */
    static constexpr unsigned int C_firstCustomProtocolID = 2500000;

    XGenericProtocolDefinition() = default;
    ~XGenericProtocolDefinition() override = default;

    /** The manufacturer load; when it succeeds, CUSTOM and then the description from the same
        element (whose result does not refuse the definition). Answers the manufacturer load. */
    unsigned int XloadXML(const juce::XmlElement* element) override;
    /** Writes the whole DEFINITION element: a newline, "<DEFINITION", the manufacturer
        attributes, CUSTOM="TRUE" for a custom protocol, the description's attributes, ">" and
        children, a newline and "</DEFINITION>". False at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) override;
    /** The manufacturer copy, then the custom flag and a copy of the description. */
    void XcloneObject(XObjectDefinition* target) override;

    XGenericProtocolDescription& XgetProtocolDescription() { return m_description; }
    const XGenericProtocolDescription& XgetProtocolDescription() const { return m_description; }
    /** The description's operations of the same names, for the modules and proxies that
        reach a protocol through its definition. */
    XGenericMessageDescription* XgetMessageDefinition(unsigned int messageID) const
    {
        return m_description.XgetMessageDefinition(messageID);
    }
    XGenericFieldDescription* XgetFieldDefinition(unsigned int messageID, unsigned int fieldIndex) const
    {
        return m_description.XgetFieldDefinition(messageID, fieldIndex);
    }
    void XgetMessageDescriptionList(juce::Array<int>& ids, juce::StringArray& descriptions) const
    {
        m_description.XgetMessageDescriptionList(ids, descriptions);
    }
    void XinitializeParameterIDData(XDSPGenericParameterID* parameterID) const
    {
        m_description.XinitializeParameterIDData(parameterID);
    }
    void XinitializeDeviceParameterIDData(XDeviceGenericParameterID* deviceID) const
    {
        m_description.XinitializeDeviceParameterIDData(deviceID);
    }
    const juce::OwnedArray<XGenericParameterIDDescription>& XgetKeyParamDescription() const
    {
        return m_description.XgetKeyParamDescription();
    }
    const juce::OwnedArray<XGenericParameterIDDescription>& XgetDeviceIDDescription() const
    {
        return m_description.XgetDeviceIDDescription();
    }

    /** The description's value table with that ID, or null. */
    XGenericValueTable* XgetLookupTable(int tableID) const;
    /** The value table named by the first of the messages write, read, write reply and read
        reply (in this order; ID 0 skipped) whose LOOKUP_TABLE names an existing table, or null. */
    XGenericValueTable* XgetLookupTable(unsigned int writeMessageID, unsigned int writeReplyMessageID,
                                        unsigned int readMessageID, unsigned int readReplyMessageID) const;

    bool XisCustomProtocol() const { return m_customProtocol; }
    void XsetCustomProtocol(bool custom) { m_customProtocol = custom; }
    /** The highest custom protocol ID seen, from C_firstCustomProtocolID up (constant-
        initialised: it holds its start value before any static constructor runs). */
    static std::atomic<std::uint32_t> C_maxCustomProtocolID;
    static unsigned int XgetMaxCustomProtocolID();
    static void XupdateMaxCustomProtocolID(unsigned int id);

private:
    XGenericProtocolDescription m_description;
    bool m_customProtocol = false;
};
