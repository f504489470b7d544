#pragma once
// Identity of one value of a device of another maker that is driven by raw byte commands over
// TCP or UDP (XML element THIRD_PARTY_CONTROL): where the device is, the write command, the
// read command and the reply a read is expected to produce as the user typed them, where the
// value sits in the write command and in the reply and in which format, the start byte,
// terminator and checksum of every message, and the value range with its decimals and unit.
//
// The three commands are also kept as ready byte templates, rebuilt whenever a text or a
// setting they depend on changes, so that a write or a read only copies a template, places
// the value and refreshes the checksum. Every message and template is laid out as
//
//   [start byte, when the start type is 1] command bytes [terminator of the end type]
//
// and the checksum and value fields are areas inside it, given by a 1-based start that counts
// the start byte and a length; the typed text holds placeholder bytes there.
//
// What the devices expect, kept as they expect it:
//  - a checksum of types 1 and 2 is written into a request least significant byte first, and
//    is checked in a reply most significant byte first (the two differ for fields of more
//    than one byte);
//  - a checksum of type 3 is the 8-bit sum (modulo 256) when generated, and the full sum when
//    checked;
//  - end type 2 sends 0x0F, the byte these devices call LF.
//
// Conversions between the panel controls' raw range and the device's raw range divide by
// those ranges. An empty range answers the low end of the target range (DSP minimum or UI
// minimum) instead of dividing by zero; a step of 0 or less leaves a value unsnapped.
//
// The identity holds no lock: the proxy that sends its commands serialises access.
#include "parameter/Orvane3rdPartyTypes.h"
#include "parameter/XDSPParameterID.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XDSP3rdPartyParameterID : public XDSPParameterID, public XDSP3rdPartyParameterIDConstants
{
public:
    /** Longest command text, in UTF-8 bytes. */
    static constexpr int C_maxRawStringBytes = 1024;
    static constexpr uint32_t C_paramKeyNotGenerated = 0xFFFFFFFFu;

    XDSP3rdPartyParameterID() = default;
    XDSP3rdPartyParameterID(const XDSP3rdPartyParameterID&) = default;
    XDSP3rdPartyParameterID& operator=(const XDSP3rdPartyParameterID&) = default;
    ~XDSP3rdPartyParameterID() override = default;

    // ---- Where the device is: read directly by the third-party service ----------------------
    juce::String m_deviceIP;    // IP: dotted IPv4 address
    uint32_t m_port = 0;        // PORT
    int32_t m_transport = Orvane3rdPartyTransport_TCP; // TRANSPORT: 0 TCP, 1 UDP
    bool m_keepConnection = true;                      // TCP_KEEP
    bool m_periodicRead = true;                        // PERIODIC_READ, read by the users

    // ---- XML ------------------------------------------------------------------------------

    /** DESC_NAME, then the attributes in their order with their defaults (an element without
        VALUE_FORMAT is decimal text, format 1); the dependent ones only when the attribute
        enabling them says so, else they take their defaults. Then the templates are rebuilt;
        a failed rebuild is logged and the load still succeeds. False only for a null
        element. */
    bool XloadDSPParamXMLAttribute(const juce::XmlElement* element) override;
    /** The whole THIRD_PARTY_CONTROL element. */
    bool XupdateDSPParamXML(juce::FileOutputStream* stream) override;
    /** The attributes whose condition holds, in order; false at the first failed write. */
    bool XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream) override;

    // ---- Comparison and copy ----------------------------------------------------------------

    /** Another third-party identity with the same proxy key. */
    bool XisTheSame(const XDSPParameterID* other) const override;
    /** Another third-party identity with the same device IP text (the port is not compared). */
    bool XisTheSameDevice(const XDSPParameterID* other) const override;
    /** The display name; from an identity of this kind also every field from the device IP to
        the templates, the keys and the physical ID included; not the breakdown lists, the test
        state, the test request or the test reply. */
    void XcopyFromIDObject(const XDSPParameterID* source) override;
    juce::uint64 XgetDevicePhysicalID() const override { return m_devicePhysicalID; }

    // ---- Keys -------------------------------------------------------------------------------

    /** The stored proxy key, generated first (with the physical ID) while it is -1. */
    juce::int64 XgenerateProxyKey() override;
    /** Physical ID from IP and port; proxy key = 64-bit content hash of the read template, or
        of the write template when there is no read template. */
    juce::int64 XregenerateProxyKey() override;
    /** The stored parameter key, generated first while it is all ones. */
    int32_t XgenerateParamKey() override;
    /** Parameter key = 32-bit content hash of the read template (also when it is empty). */
    int32_t XregenerateParamKey() override;

    /** The physical ID of a device at an address and port: the IPv4 address (0 when the text
        is none) in the upper 32 bits, the port in the lower ones, bits 48 to 55 all ones. */
    static juce::uint64 XcomputeDevicePhysicalID(const juce::String& deviceIP, uint32_t port);

    // ---- Getters ----------------------------------------------------------------------------
    Orvane3rdPartyCheckSumType XgetCheckSumType() const { return m_checkSumType; }
    Orvane3rdPartyStringFormat XgetStringFormat() const { return m_stringFormat; }
    Orvane3rdPartyValueFormat XgetValueFormat() const { return m_valueFormat; }
    Orvane3rdPartyStringStart XgetStartByteType() const { return m_startByteType; }
    Orvane3rdPartyStringEnd XgetEndByteType() const { return m_endByteType; }
    uint8_t XgetCustomStartByte() const { return m_customStartByte; }
    uint8_t XgetCustomEndByte() const { return m_customEndByte; }
    int XgetCheckSumPos() const { return m_checkSumStart; }
    int XgetCheckSumLength() const { return m_checkSumLength; }
    bool XgetWriteEnable() const { return m_writeEnable; }
    bool XgetReadEnable() const { return m_readEnable; }
    int XgetDSPMax() const { return m_dspMax; }
    int XgetDSPMin() const { return m_dspMin; }
    int XgetNumOfDecimal() const { return m_numOfDecimal; }
    const juce::String& XgetDisplayUnit() const { return m_displayUnit; }
    const juce::String& XgetWriteRawString() const { return m_writeRaw; }
    int XgetWriteValuePos() const { return m_writeValueStart; }
    int XgetWriteValueLength() const { return m_writeValueLength; }
    const juce::String& XgetReadRawString() const { return m_readRaw; }
    const juce::String& XgetReadResultRawString() const { return m_readResultRaw; }
    int XgetReadResultValuePos() const { return m_readResultValueStart; }
    int XgetReadResultValueLength() const { return m_readResultValueLength; }
    const juce::MemoryBlock& XgetWriteBuffer() const { return m_writeTemplate; }
    const juce::MemoryBlock& XgetReadBuffer() const { return m_readTemplate; }
    const juce::MemoryBlock& XgetReadResultBuffer() const { return m_readResultTemplate; }
    /** Start length (0 or 1) and terminator length (0 to 2) of the current framing. */
    int XgetStartLength() const { return m_startLength; }
    int XgetTerminatorLength() const { return m_terminatorLength; }
    uint8_t XgetEffectiveStartByte() const { return m_effectiveStartByte; }
    uint8_t XgetLastTerminatorByte() const { return m_lastTerminatorByte; }

    // ---- Test results of the proxy's test thread ---------------------------------------------
    Orvane3rdPartyTCPTestState XgetTCPConnectionTestState() const { return m_tcpTestState; }
    void XsetTCPConnectinTestState(Orvane3rdPartyTCPTestState state) { m_tcpTestState = state; }
    /** The bytes sent by the last command test, writable by the service. */
    juce::MemoryBlock& XgetWriteTestBuffer() { return m_testRequest; }
    /** The bytes received by the last command test, writable by the service. */
    juce::MemoryBlock& XgetReadTestBuffer() { return m_testReply; }
    void XclearWriteTestBuffer() { m_testRequest.reset(); }
    void XclearReadTestBuffer() { m_testReply.reset(); }

    // ---- Setters ----------------------------------------------------------------------------
    // Each clears changed first and answers success. A new value equal to the stored one
    // changes nothing and succeeds (the value-position setters store whenever the position
    // fits). "Rebuild" means all three templates; a failed rebuild is no refusal: the setter
    // still succeeds and the template keeps what the failed step left.

    /** Type 3, or a checksum length below 0, makes the checksum length 1; rebuild. */
    bool XsetCheckSumType(Orvane3rdPartyCheckSumType type, bool& changed);
    /** Rebuilds each template whose text is not empty, clearing a value position (start and
        length -1) that no longer fits; then regenerates both keys. */
    bool XsetStringFormat(Orvane3rdPartyStringFormat format, bool& changed);
    /** Sets both value lengths to the format's width (2: 4, 3: 2, 4: 1, 5: 3); for formats 0
        and 1 a length of 0 or less becomes 4; rebuild. */
    bool XsetValueFormat(Orvane3rdPartyValueFormat format, bool& changed);
    bool XsetStartByteType(Orvane3rdPartyStringStart type, bool& changed);
    bool XsetEndByteType(Orvane3rdPartyStringEnd type, bool& changed);
    bool XsetCheckSumStart(int start, bool& changed);
    bool XsetCheckSumLength(int length, bool& changed);
    bool XsetStartBytesCustom(uint8_t byte, bool& changed);
    bool XsetEndBytesCustom(uint8_t byte, bool& changed);
    bool XsetWriteEnable(bool enable, bool& changed);
    bool XsetReadEnable(bool enable, bool& changed);
    /** Stores both when either differs; no rebuild. */
    bool XsetCheckSumPos(int start, int length, bool& changed);
    /** Refused (false) below the DSP minimum. */
    bool XsetDSPMax(int maximum, bool& changed);
    /** Refused (false) above the DSP maximum. */
    bool XsetDSPMin(int minimum, bool& changed);
    /** Refused (false) above 4; a negative count is stored and reads as no decimals. */
    bool XsetNumOfDecimal(int decimals, bool& changed);
    bool XsetDisplayUnit(const juce::String& unit, bool& changed);
    /** Rebuilds the write template only; clears a write value position that no longer fits. */
    bool XsetWriteRawString(const juce::String& text, bool& changed);
    /** Stores start and length when start + length - 1 does not pass the write template's
        end; else false and the old values stay. */
    bool XsetWriteValuePos(int start, int length, bool& changed);
    bool XsetWriteValueStart(int start, bool& changed);
    bool XsetWriteValueLength(int length, bool& changed);
    /** A new text rebuilds the read template; both keys are regenerated in every case. */
    bool XsetReadRawString(const juce::String& text, bool& changed);
    /** As XsetWriteRawString, for the expected reply. */
    bool XsetReadResultRawString(const juce::String& text, bool& changed);
    bool XsetReadResultValuePos(int start, int length, bool& changed);
    bool XsetReadResultValueStart(int start, bool& changed);
    bool XsetReadResultValueLength(int length, bool& changed);

    // ---- Messages ---------------------------------------------------------------------------

    /** The write command with the value placed in its field (a field that does not fit the
        message is left untouched) and the checksum refreshed. False when the value format
        cannot be written (a binary format whose field length is not its width, an unknown
        format) or the checksum cannot be generated; the bytes are in output all the same. */
    bool XprepareWriteString(juce::MemoryBlock& output, int value) const;
    /** The write command as it is, with the checksum refreshed. */
    bool XprepareWriteString(juce::MemoryBlock& output) const;
    /** The read command with the checksum refreshed. */
    bool XprepareReadString(juce::MemoryBlock& output) const;
    /** How to read a reply: its expected length (the reply template's size, 0 without a reply
        text; the buffer is given room for it), whether the reply ends with a terminator and
        its last byte. Always true. */
    bool XprepareReadReplyBuffer(juce::MemoryBlock& reply, int& expectedLength, bool& checkEndByte,
                                 uint8_t& endByte) const;
    bool XprepareEndByteChecking(bool& checkEndByte, uint8_t& endByte) const;
    /** Checks the reply's checksum and its bytes against the expected reply (except the
        checksum and value fields; a reply longer than the template fails, a shorter one that
        matches passes) and takes the value out. False, value untouched, when a check fails or
        the value field lies outside the reply; false and value 0 for value format 0 or an
        unknown one. */
    bool XinterpretReadResultString(const uint8_t* reply, size_t length, int& value) const;
    bool XinterpretReadResultString(const juce::MemoryBlock& reply, int& value) const;

    // ---- Conversions ------------------------------------------------------------------------
    // UI raw values span UI minimum to UI maximum, device raw values DSP minimum to DSP
    // maximum; d is the number of decimals, used only from 1 to 4. Quotients are truncated
    // toward zero; results outside 32 bits are clamped.

    int XconvertUIRawToDSPRaw(int uiMax, int uiMin, int uiRaw) const;
    int XconvertUIDoubleToDSPRaw(int uiMax, int uiMin, double value) const;
    double XconvertUIRawToUIDouble(int uiRaw) const;
    juce::String XconvertUIRawToUIString(int uiRaw) const;
    int XconvertUIDoubleToUIRaw(double value) const;
    int XconvertDSPRawToUIRaw(int uiMax, int uiMin, int dspRaw) const;
    double XconvertDSPRawToUIDouble(int uiMax, int uiMin, int dspRaw) const;
    juce::String XconvertDSPRawToUIString(int uiMax, int uiMin, int dspRaw) const;
    juce::String XconvertDSPRawToDSPString(int dspRaw) const;
    int XconvertDSPDoubleToDSPRaw(double value) const;
    /** value - ((value - minimum) modulo step) strictly between minimum and maximum with a
        step other than 2147483647 and above 0; else the value unchanged. */
    static int XsnapDSPtoStepPosition(int value, int maximum, int minimum, int step);

    // ---- Editor bounds ----------------------------------------------------------------------

    /** Bounds of the checksum field for types 1 and 2 over the smallest non-empty template;
        false, nothing set, otherwise. */
    bool XgetCheckSumBoundaryValue(int& minStart, int& maxStart, int& minLength, int& maxLength) const;
    /** Bounds of the write value field; false, nothing set, without a write template or
        with value format 0. */
    bool XgetWriteValueBoundaryValue(int& minStart, int& maxStart, int& minLength, int& maxLength) const;
    bool XgetReadResultValueBoundaryValue(int& minStart, int& maxStart, int& minLength, int& maxLength) const;

    /** The tokens of a command text for display, converted (and its template rebuilt) when
        the list is empty. */
    const juce::StringArray& XgetWriteMessageBreakdown();
    const juce::StringArray& XgetReadMessageBreakdown();
    const juce::StringArray& XgetReadResultMessageBreakdown();

private:
    /** Framing, then the write, read and read-result templates; stops at the first failure. */
    bool xgenerateControlAllBinary();
    void xgenerateCustomStartStopBinary();
    bool xgenerateControlWriteBinary();
    bool xgenerateControlReadBinary();
    bool xgenerateControlReadResultBinary();
    /** One text into its template: empty text, empty template; more than 1024 bytes or a bad
        token fails and leaves the template as it was; then start byte, bytes, terminator and
        the checksum. */
    bool xconvertStringToBinary(const juce::String& text, juce::MemoryBlock& output, juce::StringArray& breakdown,
                                bool collect) const;
    /** The checksum of a whole message, written into it. */
    bool xgenerateCheckSum(uint8_t* message, size_t size) const;
    /** A checksum field of types 1 and 2 lies after the start byte and, with the terminator,
        inside a message of that size (a field of no bytes never fits). */
    bool xcheckSumFieldFits(size_t size) const;
    bool xvalidateCheckSum(const uint8_t* reply, size_t size) const;
    bool xvalidateReadResult(const uint8_t* reply, size_t size) const;
    /** Writes value into the field; false for a format that cannot be written there. */
    bool xwriteValue(uint8_t* field, int length, int value) const;
    bool xreadValue(const uint8_t* field, int length, int& value) const;
    /** Copies a template and refreshes its checksum. */
    bool xprepare(const juce::MemoryBlock& source, juce::MemoryBlock& output) const;
    /** start + length - 1 does not pass the end of the template. */
    static bool xfitsInto(const juce::MemoryBlock& buffer, int start, int length);
    bool xvalueBounds(const juce::MemoryBlock& buffer, int valueLength, int valueStart, int& minStart, int& maxStart,
                      int& minLength, int& maxLength) const;
    /** 10 to the power of d for d from 1 to 4, else 1. */
    int xdecimalScale() const;
    bool xhasDecimals() const { return m_numOfDecimal >= 1 && m_numOfDecimal <= 4; }
    juce::String xformatWithDecimals(int raw) const;
    void xregenerateKeys();

    uint32_t m_paramKey = C_paramKeyNotGenerated;
    juce::uint64 m_devicePhysicalID = 0;
    bool m_writeEnable = true;
    bool m_readEnable = false;
    Orvane3rdPartyCheckSumType m_checkSumType = Orvane3rdPartyCheckSum_None;
    Orvane3rdPartyStringFormat m_stringFormat = Orvane3rdPartyString_ASCII;
    Orvane3rdPartyValueFormat m_valueFormat = Orvane3rdPartyValue_None;
    Orvane3rdPartyStringStart m_startByteType = Orvane3rdPartyStart_None;
    Orvane3rdPartyStringEnd m_endByteType = Orvane3rdPartyEnd_None;
    int m_dspMax = 1;
    int m_dspMin = 0;
    int m_numOfDecimal = 0;
    juce::String m_displayUnit;
    uint8_t m_effectiveStartByte = 0;
    uint8_t m_lastTerminatorByte = 0;
    uint8_t m_customStartByte = 0;
    uint8_t m_customEndByte = 0;
    int m_startLength = 0;
    int m_terminatorLength = 0;
    int m_checkSumStart = -1;
    int m_checkSumLength = -1;
    int m_writeValueStart = -1;
    int m_writeValueLength = -1;
    int m_readResultValueStart = -1;
    int m_readResultValueLength = -1;
    juce::String m_writeRaw;
    juce::String m_readRaw;
    juce::String m_readResultRaw;
    juce::MemoryBlock m_writeTemplate;
    juce::MemoryBlock m_readTemplate;
    juce::MemoryBlock m_readResultTemplate;
    juce::StringArray m_writeBreakdown;
    juce::StringArray m_readBreakdown;
    juce::StringArray m_readResultBreakdown;
    Orvane3rdPartyTCPTestState m_tcpTestState = Orvane3rdPartyTCPTest_NotTested;
    juce::MemoryBlock m_testRequest;
    juce::MemoryBlock m_testReply;
};
