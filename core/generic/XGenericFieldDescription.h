#pragma once
// One field of a described message (element FIELD): where its value comes from (the field
// source), its data type and width, byte order, termination byte of a variable-width text,
// checksum role, string table and an optional value fixed by the protocol (the defined value,
// DEFINED_V). The codec (XGenericMessage) gives the wire form of each data type.
//
// After XsetupDataValue the hard-coded flag is set exactly when the defined value holds at least
// one byte; the source setters that set the flag do not make a defined value, and the codec uses
// a defined value only when the flag is set and bytes exist. Defined values are stored in the
// processor's byte order.
//
// Descriptions are read by several threads once loaded and must not change while their
// protocol is registered with the generic service.
#include "generic/OrvaneGenericFieldDataType.h"

#include <juce_core/juce_core.h>

#include <memory>

class XGenericStringToValueTable;
class XGenericProxyFieldDescription;

class XGenericFieldDescription
{
public:
    XGenericFieldDescription();
    ~XGenericFieldDescription();

    /** Reads a FIELD element; true (false only for a null element). */
    bool XloadXML(const juce::XmlElement* element);
    /** Writes the FIELD element; false at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** Copies every described member into the target; its string table link becomes none
        until its owner links it again. */
    void XcloneObject(XGenericFieldDescription* target) const;
    /** Links the field to the table of its STRING_LOOKUP_TABLE in the map, or to none. */
    void XupdateStringLookupTableReference(const juce::HashMap<int, XGenericStringToValueTable*>& tables);

    // Field sources: each sets its flags and clears the other source flags and validate.
    void XsetFieldSourceAsUIKey();
    void XsetFieldSourceAsDeviceKey();
    void XsetFieldSourceAsHardcodeValue();
    void XsetFieldSourceAsDSPValue();
    void XsetFieldSourceAsProxy();
    void XsetFieldSourceAsDynamicUDPPort();
    void XsetFieldSourceAsSequenceNumber();
    void XsetFieldSourceAsCheckSum();
    void XsetFieldSourceAsIncomingValidate();
    void XsetFieldSourceAsIncomingUnspecified();

    /** Stores the type, sets the width the type gives and sets the defined value up again for
        it (from "0" when its text is not valid for the new type). */
    void XsetFieldDataType(int dataType);
    void XsetFieldLength(bool fixedWidth, int width);
    /** The write terminator is taken only when the read terminator is off. */
    void XsetFieldTermByte(unsigned char termByte, bool readTerm, bool writeTerm);
    void XsetFieldNeedValidate(bool validate) { m_validate = validate; }
    void XsetNeedCheckSum(bool covered) { m_inChecksum = covered; }
    void XsetLittleEndianOrder(bool littleEndian) { m_littleEndian = littleEndian; }
    void XsetStringFormat(const juce::String& format) { m_stringFormat = format; }
    void XsetStringLookUpTableID(int id) { m_stringTableID = id; }
    /** Types 0, 1 and 3 make the field fixed-width 1, type 2 fixed-width 2. */
    void XsetCheckSumType(int checksumType);
    /** Only for a key or device key source. */
    void XsetParameterNumber(signed char number);
    void XsetFieldID(unsigned char id) { m_id = id; }
    void XsetValueNumDecimal(int decimals) { m_numDecimal = decimals; }

    /** Replaces the defined value by what the text gives for the current data type. */
    void XsetupDataValue(const juce::String& text);
    /** Makes the field fixed-width with the defined value's length. */
    void XsetDataSizeToFieldWidth();
    /** Whether the text is a valid defined value of the current data type; the reason if not. */
    bool XvalidateDataValue(const juce::String& text, juce::String& error) const;
    void XclearDataValue();
    /** Replaces the proxy field description by a new empty one and answers it. */
    XGenericProxyFieldDescription* xcreateProxyData();

    unsigned char XgetFieldID() const { return m_id; }
    bool XisKeySource() const { return m_keySource; }
    bool XisDeviceKeySource() const { return m_deviceKeySource; }
    bool XisValueSource() const { return m_valueSource; }
    bool XisHardCoded() const { return m_hardCoded; }
    bool XisProxySource() const { return m_proxySource; }
    bool XisDynamicUDPPortSource() const { return m_dynamicUDPPortSource; }
    bool XisSequenceNumberSource() const { return m_sequenceNumberSource; }
    signed char XgetParameterNumber() const { return m_parameterNumber; }
    bool XisFixedWidth() const { return m_fixedWidth; }
    int XgetWidth() const { return m_width; }
    bool XisLittleEndian() const { return m_littleEndian; }
    bool XisWriteTerm() const { return m_writeTerm; }
    bool XisReadTerm() const { return m_readTerm; }
    unsigned char XgetTermByte() const { return m_termByte; }
    const juce::String& XgetStringFormat() const { return m_stringFormat; }
    int XgetDataType() const { return m_dataType; }
    int XgetValueNumDecimal() const { return m_numDecimal; }
    bool XisInChecksum() const { return m_inChecksum; }
    int XgetCheckSumType() const { return m_checksumType; }
    bool XisValidate() const { return m_validate; }
    int XgetStringLookUpTableID() const { return m_stringTableID; }
    const XGenericStringToValueTable* XgetStringLookUpTable() const { return m_stringTable; }
    const XGenericProxyFieldDescription* XgetProxyFieldDescription() const { return m_proxyField.get(); }
    const juce::String& XgetDefinedValueText() const { return m_definedValueText; }
    const unsigned char* XgetDefinedValue() const { return static_cast<const unsigned char*>(m_definedValue.getData()); }
    unsigned int XgetDefinedValueLength() const { return static_cast<unsigned int>(m_definedValue.getSize()); }

private:
    void xclearSources();
    /** The type 100 of a field that no longer is a checksum becomes the given type. */
    void xleaveChecksumType(int dataType);

    unsigned char m_id = 0;
    bool m_keySource = false;
    bool m_deviceKeySource = false;
    bool m_valueSource = false;
    bool m_hardCoded = false;
    bool m_proxySource = false;
    bool m_dynamicUDPPortSource = false;
    bool m_sequenceNumberSource = false;
    signed char m_parameterNumber = -1;
    bool m_fixedWidth = true;
    int m_width = 1;
    bool m_littleEndian = false;
    bool m_writeTerm = false;
    bool m_readTerm = false;
    unsigned char m_termByte = 0;
    juce::String m_stringFormat;
    int m_dataType = X_FIELD_UNKNOW_TYPE;
    int m_numDecimal = 0;
    bool m_inChecksum = false;
    int m_checksumType = X_CHECKSUM_SUM;
    bool m_validate = false;
    int m_stringTableID = -1;
    const XGenericStringToValueTable* m_stringTable = nullptr;
    std::unique_ptr<XGenericProxyFieldDescription> m_proxyField;
    juce::String m_definedValueText;
    juce::MemoryBlock m_definedValue;

    JUCE_DECLARE_NON_COPYABLE(XGenericFieldDescription)
};
