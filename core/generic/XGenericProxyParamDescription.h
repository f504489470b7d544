#pragma once
// How a decoded message becomes parameter keys and values, and how a sent field names another
// parameter.
//
// XGenericProxyParamDescription (element PROCESS_PROXY inside MSG): which message fields fill
// which key attributes of the parameter key, which key attributes take fixed values, which
// field carries the value, how the value is masked and shifted, and whether the parameter's
// proxy is to be created when it does not exist. A message may carry several values, one
// description each.
//
// XGenericProxyFieldDescription (element FIELD_PROXY inside a FIELD with IS_PROXY): fixed key
// attribute values that the DSP proxy of a generic parameter applies to a copy of its own key
// to name the parameter whose value that field carries.
//
// Fixed values are kept in the codec's value-area form of their field data type: the text's
// bytes for the texts 30 to 32, the bytes given in hexadecimal for every other type.
#include "generic/OrvaneGenericFieldDataType.h"

#include <juce_core/juce_core.h>

class XGenericParameterIDDescription;

/** One fixed key attribute value (HARDCODE_PARAM_ID). */
struct XGenericHardCodedValue
{
    int paramKeyNumber = -1;
    juce::MemoryBlock bytes;
    unsigned int width = 0;
    int dataType = X_FIELD_UNKNOW_TYPE;
};

class XGenericProxyParamDescription
{
public:
    XGenericProxyParamDescription() = default;

    /** Reads a PROCESS_PROXY element; true (false only for a null element). */
    bool XloadXML(const juce::XmlElement* element);
    /** Writes the PROCESS_PROXY element; false at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** The target becomes a copy; a null target is ignored. */
    void XcloneObject(XGenericProxyParamDescription* target) const;

    /** Makes the key field list as long as the protocol's key parameter list (new entries -1)
        and drops fixed values whose key parameter number is beyond it. */
    void XinitializeNewProxyParamDescription(const juce::OwnedArray<XGenericParameterIDDescription>& keyParams);
    /** A value field not among the numbers becomes 0, a key field not among them -1. */
    void XvalidateMaxFieldNumber(const juce::Array<int>& validFieldNumbers);
    /** The field data type that carries a key attribute of that OrvaneGenericParamType. */
    static int XconvertParamDataTypeToFieldDataType(int paramType);

    int XgetFieldNumberForParam(int paramNumber) const;
    /** The fixed value of a key parameter whose field entry is -1, as text, with its width and
        type; false when there is none. */
    bool XgetHCInfoForParam(int paramNumber, juce::String& text, int& width, int& dataType) const;
    bool XsetFieldNumberForValue(int fieldNumber);
    bool XsetValueBitMask(unsigned char mask);
    bool XsetValueBitShift(unsigned char shift);
    bool XsetCreateProxyIfNotFound(bool create);
    bool XsetFieldNumberForParam(int paramNumber, int fieldNumber);
    bool XsetHCInfoForParam(int paramNumber, const juce::String& text, int dataType);
    bool XclearSettingForParam(int paramNumber);

    /** The value bytes a fixed-value text gives: the UTF-8 bytes for the texts 30 to 32, else
        one byte per white-space token, its hexadecimal value. */
    static void xinterpretStringValueToDataField(const juce::String& text, int dataType, juce::MemoryBlock& bytes);
    /** The text of value bytes: as text for 30 to 32, else spaced lower-case hexadecimal. */
    static juce::String xconvertDataFieldValueToStringValue(int dataType, const void* bytes, unsigned int length);

    int XgetID() const { return m_id; }
    void XsetID(int id) { m_id = id; }
    const juce::Array<int>& XgetKeyFields() const { return m_keyFields; }
    int XgetValueField() const { return m_valueField; }
    bool XisCreateProxyIfNeeded() const { return m_createProxy; }
    unsigned char XgetValueBitMask() const { return m_valueBitMask; }
    unsigned char XgetValueBitShift() const { return m_valueBitShift; }
    const juce::Array<XGenericHardCodedValue>& XgetHardCodedValues() const { return m_hardCoded; }
    /** The first fixed value of that key parameter number, or null. */
    const XGenericHardCodedValue* XfindHardCodedValue(int paramNumber) const;

private:
    void xremoveHardCoded(int paramNumber);

    int m_id = 0;
    juce::Array<int> m_keyFields;
    int m_valueField = -1;
    bool m_createProxy = false;
    unsigned char m_valueBitMask = 0;
    unsigned char m_valueBitShift = 0;
    juce::Array<XGenericHardCodedValue> m_hardCoded;
};

class XGenericProxyFieldDescription
{
public:
    /** Largest fixed value a field proxy may hold: a value never takes more than the codec's
        1024-byte value area. */
    static constexpr int C_maxValueWidth = 1024;

    /** Reads a FIELD_PROXY element; true. */
    bool XloadXML(const juce::XmlElement* element);
    bool XupdateXML(juce::FileOutputStream* stream) const;
    void XcloneObject(XGenericProxyFieldDescription* target) const;
    void xcleanup() { m_hardCoded.clear(); }

    const juce::Array<XGenericHardCodedValue>& XgetHardCodedValues() const { return m_hardCoded; }
    void XaddHardCodedValue(const XGenericHardCodedValue& value) { m_hardCoded.add(value); }

private:
    juce::Array<XGenericHardCodedValue> m_hardCoded;
};

/** Writes one HARDCODE_PARAM_ID element; shared by both descriptions. */
bool XwriteGenericHardCodedValue(juce::FileOutputStream* stream, const XGenericHardCodedValue& value);
