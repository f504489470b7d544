#pragma once
// Key of a value of a device reached through a protocol described in XML or through a Lua
// driver (element GENERIC_CONTROL).
//
// It names the device (its IPv4 address as text, its permanent ID in the project and its device
// attributes, the XDeviceGenericParameterID base), the protocol (definition ID and the four
// messages that write, answer a write, read and answer a read) and the value itself: an ordered
// list of typed key attributes packed in a key buffer of the device attributes' layout. The
// 64-bit hash of the used key buffer is the proxy key, so a reply decoded into a fresh key finds
// the proxy of the parameter it answers; address, protocol and device attributes do not enter
// it. The key also holds the DSP range, the decimals shown, the unit and, optionally, the
// protocol's value table to convert through.
//
// A plain value without a lock; the owner serialises every use.
#include "identity/XIdentityTables.h"
#include "parameter/XDSPParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <juce_core/juce_core.h>

class XGenericValueTable;

class XDSPGenericParameterID : public XDSPParameterID,
                               public XDeviceGenericParameterID,
                               public XDSPGenericParameterIDConstants
{
public:
    /** Marks the upper 32 bits of the device physical ID of a device reached by address. */
    static constexpr juce::uint64 C_physicalIDTag = 0x0F000000ull;
    /** A step of this value means "no step" to XsnapDSPtoStepPosition. */
    static constexpr int C_noStep = 0x7FFFFFFF;
    static constexpr int C_maxDecimals = 4;

    XDSPGenericParameterID() = default;
    ~XDSPGenericParameterID() override = default;

    // ---- Key attributes (types and refusals as the device attributes) ----
    int XaddKeyAttr(const unsigned char* bytes, unsigned int length);
    int XaddKeyAttr(unsigned char value);
    int XaddKeyAttr(unsigned short value);
    int XaddKeyAttr(unsigned int value);
    int XaddKeyAttr(unsigned long long value);
    int XaddKeyAttr(signed char value);
    int XaddKeyAttr(short value);
    int XaddKeyAttr(int value);
    int XaddKeyAttr(long long value);
    int XaddKeyAttr(double value);
    int XaddKeyAttr(bool value);
    int XaddKeyAttr(const juce::String& value);
    int XaddKeyAttr(float value);
    int XaddKeyAttr(const char* value) { return XaddKeyAttr(juce::String(value)); }

    bool XreplaceKeyAttr(unsigned int index, const unsigned char* bytes, unsigned int length);
    bool XreplaceKeyAttr(unsigned int index, unsigned char value);
    bool XreplaceKeyAttr(unsigned int index, unsigned short value);
    bool XreplaceKeyAttr(unsigned int index, unsigned int value);
    bool XreplaceKeyAttr(unsigned int index, unsigned long long value);
    bool XreplaceKeyAttr(unsigned int index, signed char value);
    bool XreplaceKeyAttr(unsigned int index, short value);
    bool XreplaceKeyAttr(unsigned int index, int value);
    bool XreplaceKeyAttr(unsigned int index, long long value);
    bool XreplaceKeyAttr(unsigned int index, double value);
    bool XreplaceKeyAttr(unsigned int index, bool value);
    bool XreplaceKeyAttr(unsigned int index, const juce::String& value);
    bool XreplaceKeyAttr(unsigned int index, float value);
    bool XreplaceKeyAttr(unsigned int index, const char* value) { return XreplaceKeyAttr(index, juce::String(value)); }
    /** Replaces a text attribute by the given UTF-8 bytes, without building a String first (the
        decoder of received messages does this for every text key field). */
    bool XreplaceKeyAttrUTF8(unsigned int index, const char* bytes, unsigned int length)
    {
        return m_keyAttributes.xreplaceVariable(index, X_STRING, bytes, length);
    }

    bool XreadKeyAttr(unsigned int index, const unsigned char** bytes, unsigned int& length) const;
    bool XreadKeyAttr(unsigned int index, unsigned char& value) const;
    bool XreadKeyAttr(unsigned int index, unsigned short& value) const;
    bool XreadKeyAttr(unsigned int index, unsigned int& value) const;
    bool XreadKeyAttr(unsigned int index, unsigned long long& value) const;
    bool XreadKeyAttr(unsigned int index, signed char& value) const;
    bool XreadKeyAttr(unsigned int index, short& value) const;
    bool XreadKeyAttr(unsigned int index, int& value) const;
    bool XreadKeyAttr(unsigned int index, long long& value) const;
    bool XreadKeyAttr(unsigned int index, double& value) const;
    bool XreadKeyAttr(unsigned int index, bool& value) const;
    bool XreadKeyAttr(unsigned int index, juce::String& value) const;
    bool XreadKeyAttr(unsigned int index, float& value) const;

    unsigned int XgetNumberOfKeyAttributes() const { return m_keyAttributes.xcount(); }
    int XgetKeyAttrType(unsigned int index) const { return m_keyAttributes.xtype(index); }
    const XGenericAttributeBuffer& XgetKeyAttributeBuffer() const { return m_keyAttributes; }
    /** Removes every key attribute and every device attribute; buffers and keys stay. */
    void XclearData();

    // ---- Protocol fields and range ----
    unsigned int XgetProtocolID() const { return m_protocolID; }
    unsigned int XgetWriteMessageID() const { return m_writeMessageID; }
    unsigned int XgetWriteReplyMessageID() const { return m_writeReplyMessageID; }
    unsigned int XgetReadMessageID() const { return m_readMessageID; }
    unsigned int XgetReadReplyMessageID() const { return m_readReplyMessageID; }
    int XgetDSPMax() const { return m_dspMax; }
    int XgetDSPMin() const { return m_dspMin; }
    int XgetNumOfDecimal() const { return m_numOfDecimal; }
    const juce::String& XgetDisplayUnit() const { return m_displayUnit; }
    const juce::String& XgetDeviceIPAddress() const { return m_deviceIPAddress; }
    bool XisPeriodicRead() const { return m_periodicRead; }
    bool XhasLookupTable() const { return m_lookupTable != nullptr; }
    const XGenericValueTable* XgetGenericValueLookupTable() const { return m_lookupTable; }

    bool XsetProtocolID(unsigned int value, bool& changed);
    bool XsetWriteMessageID(unsigned int value, bool& changed);
    bool XsetWriteReplyMessageID(unsigned int value, bool& changed);
    bool XsetReadMessageID(unsigned int value, bool& changed);
    bool XsetReadReplyMessageID(unsigned int value, bool& changed);
    bool XsetDisplayUnit(const juce::String& unit, bool& changed);
    /** Refused (false) below the DSP minimum. */
    bool XsetDSPMax(int value, bool& changed);
    /** Refused (false) above the DSP maximum. */
    bool XsetDSPMin(int value, bool& changed);
    /** Refused (false) above 4; anything else, a negative number too, is stored. */
    bool XsetNumOfDecimal(int value, bool& changed);
    void XsetGenericValueLookupTable(const XGenericValueTable* table) { m_lookupTable = table; }
    void XsetDeviceIPAddress(const juce::String& address) { m_deviceIPAddress = address; }
    void XsetPeriodicRead(bool periodic) { m_periodicRead = periodic; }

    // ---- Identity, keys, copies ----
    bool XloadDSPParamXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateDSPParamXML(juce::FileOutputStream* stream) override;
    bool XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream) override;
    bool XisTheSame(const XDSPParameterID* other) const override;
    bool XisTheSameDevice(const XDSPParameterID* other) const override;
    bool XisSimilarModuleParamType(const XDSPParameterID* other) const override;
    void XcopyFromIDObject(const XDSPParameterID* source) override;
    juce::uint64 XgetDevicePhysicalID() const override { return m_devicePhysicalID; }
    unsigned short XgetDeviceProjectPermID() const override { return m_deviceProjectPermID; }
    /** Takes the address from the low 32 bits (first octet most significant) as the address
        text; the stored ID gets the tag in its upper half now and the address in its lower
        half at the next proxy key generation. */
    void XsetDevicePhysicalID(juce::uint64 id) override;
    void XsetDeviceProjectPermID(unsigned short id) override { m_deviceProjectPermID = id; }
    juce::int64 XgenerateProxyKey() override;
    int32_t XgenerateParamKey() override;
    juce::int64 XregenerateProxyKey() override;
    int32_t XregenerateParamKey() override;

    // ---- Conversions between the panel's raw range, display numbers and the device range ----
    // The value table answers first when one is set. A UI or DSP range of width 0 maps every
    // value onto the low end of the other range (DSP min, UI min); a snap step of 0 leaves the
    // value unchanged.
    int XconvertUIRawToDSPRaw(int uiMax, int uiMin, int uiRaw) const;
    int XconvertUIDoubleToDSPRaw(int uiMax, int uiMin, double number) const;
    double XconvertUIRawToUIDouble(int uiRaw) const;
    juce::String XconvertUIRawToUIString(int uiRaw) const;
    int XconvertUIDoubleToUIRaw(double number) const;
    int XconvertDSPRawToUIRaw(int uiMax, int uiMin, int dspRaw) const;
    double XconvertDSPRawToUIDouble(int uiMax, int uiMin, int dspRaw) const;
    juce::String XconvertDSPRawToUIString(int uiMax, int uiMin, int dspRaw) const;
    juce::String XconvertDSPRawToDSPString(int dspRaw) const;
    int XconvertDSPDoubleToDSPRaw(double number) const;
    int XsnapDSPtoStepPosition(int value, int maximum, int minimum, int step) const;

    /** Dumps the used key buffer and the device attributes; no visible effect. */
    void XdumpParameter() const;

private:
    /** The decimals the conversions use: 1 to 4, else 0. */
    int xdecimals() const;
    int xlinearUIToDSP(int uiMax, int uiMin, int uiRaw) const;
    int xlinearDSPToUI(int uiMax, int uiMin, int dspRaw) const;

    juce::String m_deviceIPAddress;
    bool m_periodicRead = true;
    unsigned short m_deviceProjectPermID = 0;
    XGenericAttributeBuffer m_keyAttributes;
    unsigned int m_protocolID = 0;
    unsigned int m_writeMessageID = 0;
    unsigned int m_writeReplyMessageID = 0;
    unsigned int m_readMessageID = 0;
    unsigned int m_readReplyMessageID = 0;
    int32_t m_paramKey = -1;
    juce::uint64 m_devicePhysicalID = 0;
    const XGenericValueTable* m_lookupTable = nullptr;
    int m_dspMax = 1;
    int m_dspMin = 0;
    int m_numOfDecimal = 0;
    juce::String m_displayUnit;
};
