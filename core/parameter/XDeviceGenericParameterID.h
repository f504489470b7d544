#pragma once
// The device attributes of a device driven by a protocol described in XML or by a Lua driver:
// the values that identify the device within its protocol (a MAC address, a device number)
// and that described messages put into their device-key fields.
//
// Typed values are packed back to back into one buffer, each in a slot of its value length
// rounded up to a multiple of 4 (the rest of the slot zero), numbers little-endian; the types
// and lengths live only in the lists. The buffer starts at 128 bytes, grows in steps of 128 and
// never shrinks. The generic parameter key keeps its key attributes in a second buffer of the
// same layout (XGenericAttributeBuffer is shared), whose used bytes are hashed into the
// parameter's proxy key, so the layout, zero padding included, is part of every key.
//
// Plain values without locks: the owner serialises every use. A byte position handed out by a
// read is valid only until the next change of the attributes.
#include "identity/XIdentityTables.h"
#include "parameter/OrvaneGenericParamType.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** One buffer of typed attributes (device attributes or key attributes). Positions are kept as
    offsets from the buffer start, so growing the buffer moves nothing but the bytes. */
class XGenericAttributeBuffer
{
public:
    static constexpr unsigned int C_growthStep = 128;

    XGenericAttributeBuffer();

    /** Appends an attribute of the type with the value bytes; answers its index. */
    int xadd(int type, const void* bytes, unsigned int length);
    /** Writes a value of unchanged length in place; false for a bad index or another type. */
    bool xreplaceFixed(unsigned int index, int type, const void* bytes, unsigned int length);
    /** Replaces a byte string or text, moving the later slots when the slot length changes. */
    bool xreplaceVariable(unsigned int index, int type, const void* bytes, unsigned int length);
    /** Copies a value of exactly length bytes; false for a bad index or another type. */
    bool xreadFixed(unsigned int index, int type, void* out, unsigned int length) const;
    /** The position and length of a variable value; false for a bad index or another type. */
    bool xreadVariable(unsigned int index, int type, const unsigned char** bytes, unsigned int& length) const;
    void xclear();
    void xcopyFrom(const XGenericAttributeBuffer& source);

    /** Removes every attribute, then appends one per child element of that tag, in order. */
    void xloadXML(const juce::XmlElement* element, const char* childTag);
    /** One child element per attribute. The device form puts two blanks before T and none
        before ">"; the key form one blank before T, one after each value. */
    bool xwriteXML(juce::FileOutputStream* stream, const char* childTag, bool keyForm) const;
    /** The XML value text of an attribute (text values not yet escaped). */
    juce::String xvalueText(unsigned int index) const;

    unsigned int xcount() const { return m_count; }
    unsigned int xused() const { return m_used; }
    unsigned int xcapacity() const { return m_capacity; }
    const unsigned char* xdata() const { return m_buffer.get(); }
    int xtype(unsigned int index) const { return index < m_count ? m_types.getUnchecked(static_cast<int>(index)) : X_INVALID; }
    unsigned int xposition(unsigned int index) const;
    unsigned int xvalueLength(unsigned int index) const;
    unsigned int xslotLength(unsigned int index) const;

private:
    /** Grows the buffer in steps of 128 until needed more bytes fit after the used ones. */
    void xensure(unsigned int needed);
    void xrecomputePositions();

    juce::HeapBlock<unsigned char> m_buffer;
    unsigned int m_capacity = C_growthStep;
    unsigned int m_used = 0;
    juce::Array<int> m_types;
    juce::Array<unsigned int> m_positions;
    juce::Array<unsigned int> m_valueLengths;
    juce::Array<unsigned int> m_slotLengths;
    unsigned int m_count = 0;
};

class XDeviceGenericParameterID : public XDeviceGenericParameterIDConstants
{
public:
    /** Display names of the 14 types, indexed by OrvaneGenericParamType. */
    static const juce::String C_paramTypeName[X_PARAM_TYPE_MAX];

    XDeviceGenericParameterID() = default;

    int XaddDeviceAttr(const unsigned char* bytes, unsigned int length);
    int XaddDeviceAttr(unsigned char value);
    int XaddDeviceAttr(unsigned short value);
    int XaddDeviceAttr(unsigned int value);
    int XaddDeviceAttr(unsigned long long value);
    int XaddDeviceAttr(signed char value);
    int XaddDeviceAttr(short value);
    int XaddDeviceAttr(int value);
    int XaddDeviceAttr(long long value);
    int XaddDeviceAttr(double value);
    int XaddDeviceAttr(bool value);
    int XaddDeviceAttr(const juce::String& value);
    int XaddDeviceAttr(float value);
    /** A literal is a text, not the boolean a pointer would convert to. */
    int XaddDeviceAttr(const char* value) { return XaddDeviceAttr(juce::String(value)); }

    bool XreplaceDeviceAttr(unsigned int index, const unsigned char* bytes, unsigned int length);
    bool XreplaceDeviceAttr(unsigned int index, unsigned char value);
    bool XreplaceDeviceAttr(unsigned int index, unsigned short value);
    bool XreplaceDeviceAttr(unsigned int index, unsigned int value);
    bool XreplaceDeviceAttr(unsigned int index, unsigned long long value);
    bool XreplaceDeviceAttr(unsigned int index, signed char value);
    bool XreplaceDeviceAttr(unsigned int index, short value);
    bool XreplaceDeviceAttr(unsigned int index, int value);
    bool XreplaceDeviceAttr(unsigned int index, long long value);
    bool XreplaceDeviceAttr(unsigned int index, double value);
    bool XreplaceDeviceAttr(unsigned int index, bool value);
    bool XreplaceDeviceAttr(unsigned int index, const juce::String& value);
    bool XreplaceDeviceAttr(unsigned int index, float value);
    bool XreplaceDeviceAttr(unsigned int index, const char* value) { return XreplaceDeviceAttr(index, juce::String(value)); }
    /** Replaces a text attribute by the given UTF-8 bytes. */
    bool XreplaceDeviceAttrUTF8(unsigned int index, const char* bytes, unsigned int length)
    {
        return m_deviceAttributes.xreplaceVariable(index, X_STRING, bytes, length);
    }

    bool XreadDeviceAttr(unsigned int index, const unsigned char** bytes, unsigned int& length) const;
    bool XreadDeviceAttr(unsigned int index, unsigned char& value) const;
    bool XreadDeviceAttr(unsigned int index, unsigned short& value) const;
    bool XreadDeviceAttr(unsigned int index, unsigned int& value) const;
    bool XreadDeviceAttr(unsigned int index, unsigned long long& value) const;
    bool XreadDeviceAttr(unsigned int index, signed char& value) const;
    bool XreadDeviceAttr(unsigned int index, short& value) const;
    bool XreadDeviceAttr(unsigned int index, int& value) const;
    bool XreadDeviceAttr(unsigned int index, long long& value) const;
    bool XreadDeviceAttr(unsigned int index, double& value) const;
    bool XreadDeviceAttr(unsigned int index, bool& value) const;
    bool XreadDeviceAttr(unsigned int index, juce::String& value) const;
    bool XreadDeviceAttr(unsigned int index, float& value) const;

    /** Removes every attribute; the buffer and its capacity stay. */
    void XclearData() { m_deviceAttributes.xclear(); }
    /** Copies the source's whole buffer, capacity, lists and count; null is ignored. */
    void XcopyFromDeviceIDObject(const XDeviceGenericParameterID* source);
    /** Reads the DEV_ATTR children of the element; always true (a null element: no attributes). */
    bool XloadDeviceParamXMLAttribute(const juce::XmlElement* element);
    /** One DEV_ATTR element per attribute; nothing for none; false at the first failed write. */
    bool XupdateDeviceParamXML(juce::FileOutputStream* stream) const;
    /** Passes the used buffer to the buffer dump; no visible effect. */
    void XdumpParameter() const;

    unsigned int XgetNumberOfDeviceAttributers() const { return m_deviceAttributes.xcount(); }
    int XgetDeviceAttrType(unsigned int index) const { return m_deviceAttributes.xtype(index); }
    const XGenericAttributeBuffer& XgetDeviceAttributeBuffer() const { return m_deviceAttributes; }

private:
    XGenericAttributeBuffer m_deviceAttributes;
};
