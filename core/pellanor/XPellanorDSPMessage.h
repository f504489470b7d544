#pragma once
// DSP parameter values of Pellanor devices: a single read or write (payload type 0) and a
// read or write of up to 70 parameters (payload type 2). A parameter travels as a 14-byte
// record made of the fields of an XDSPOrvaneParameterID:
//   0 module definition name (8 bytes, 0x00-filled, no terminator at 8 bytes) | 8 module type
//   9 module perm ID (bits 0-14) with the write flag in bit 15 | 11 channel | 12 aux | 13 param
// A value record adds the signed 32-bit value at 14 (18 bytes).
//
// The CTRL messages pack the same record with an explicit read/write flag; they are complete
// but no part of the system sends or parses them.
//
// A multi frame's count comes from the network: it is stored as at most 70 when written, and
// read back as at most the records that the bound bytes and the frame's length hold, so that
// no record is ever read past the frame.
#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorMessage.h"

/** One parameter record (bit 15 clear). */
class XPellanorDSPReadPayload : public XPellanorPayload
{
public:
    static constexpr uint32_t C_recordSize = 14;
    static constexpr uint32_t C_nameSize = 8;

    XPellanorDSPReadPayload() = default;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return static_cast<uint16_t>(xrecordSize()); }
    uint32_t XcalculateMaxMessageLength() override { return xrecordSize(); }

    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter) const;

    /** One parameter record at the cursor; the cursor moves past it (14 bytes). The caller
        guarantees the record's bytes. */
    static void XreadOffsetDSPParameter(const uint8_t*& cursor, XDSPOrvaneParameterID* parameter);
    static void XloadOffsetDSPParameter(uint8_t*& cursor, const XDSPOrvaneParameterID* parameter, bool write);

    /** The record's fields from a parameter; bit 15 set for a write record. */
    static void XwriteRecord(uint8_t* record, const XDSPOrvaneParameterID& parameter, bool write);
    /** The record's fields into a parameter. A DSP record's name ends at the first 0x00 or
        0xFF byte, a CTRL record's at the first zero byte; both within the 8 bytes. */
    static void XreadRecord(const uint8_t* record, XDSPOrvaneParameterID& parameter, bool ctrlName);

protected:
    virtual uint32_t xrecordSize() const { return C_recordSize; }

    bool m_write = false;
    uint8_t* m_record = nullptr;
};

/** One value record (bit 15 set). */
class XPellanorDSPWritePayload : public XPellanorDSPReadPayload
{
public:
    static constexpr uint32_t C_valueRecordSize = 18;

    XPellanorDSPWritePayload() { m_write = true; }

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;

    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const;

    /** One value record at the cursor; the cursor moves past it (18 bytes). */
    static void XreadOffsetDSPParameter(const uint8_t*& cursor, XDSPOrvaneParameterID* parameter, int32_t& value);
    static void XloadOffsetDSPParameter(uint8_t*& cursor, const XDSPOrvaneParameterID* parameter, int32_t value);

protected:
    uint32_t xrecordSize() const override { return C_valueRecordSize; }

    uint8_t* m_value = nullptr;
};

/** The count and the records of a multi frame. */
class XPellanorDSPMultiPayloadBase : public XPellanorPayload
{
public:
    static constexpr uint16_t C_maxParameters = 70;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override;
    uint32_t XcalculateMaxMessageLength() override;

    /** Stores min(n, 70). */
    void XloadNumberOfParameters(uint16_t count);
    /** The stored count, at most 70 and at most the records the frame holds. */
    uint16_t XreadNumberOfParameters() const;
    /** The records whose bytes the bound buffer and the frame's length field hold. */
    uint16_t XgetRecordCapacity() const;

protected:
    explicit XPellanorDSPMultiPayloadBase(uint32_t recordSize) : m_recordSize(recordSize) {}
    /** Record index's bytes, null when the index is above 69 or the record is not bound. */
    uint8_t* xrecord(uint16_t index) const;

    uint32_t m_recordSize;
    uint8_t* m_count = nullptr;
    uint8_t* m_records = nullptr;
};

class XPellanorDSPMultiReadPayload : public XPellanorDSPMultiPayloadBase
{
public:
    XPellanorDSPMultiReadPayload() : XPellanorDSPMultiPayloadBase(XPellanorDSPReadPayload::C_recordSize) {}

    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter) const;
};

class XPellanorDSPMultiWritePayload : public XPellanorDSPMultiPayloadBase
{
public:
    XPellanorDSPMultiWritePayload() : XPellanorDSPMultiPayloadBase(XPellanorDSPWritePayload::C_valueRecordSize) {}

    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter, int32_t& value) const;
};

/** One CTRL record with an explicit read/write flag. Constructed without arguments the payload
    takes its flags from the frame it is bound to (parse mode). */
class XPellanorCTRLPayload : public XPellanorPayload
{
public:
    XPellanorCTRLPayload() = default;
    /** Fixed flags; a write always carries a value. */
    XPellanorCTRLPayload(bool carriesValue, bool readWrite);

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return static_cast<uint16_t>(xrecordSize()); }
    uint32_t XcalculateMaxMessageLength() override { return xrecordSize(); }

    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const;
    bool XreadDSPRW() const { return m_readWrite; }
    bool XcarriesValue() const { return m_carriesValue; }

    /** One CTRL record at the cursor; the cursor stays where it was. */
    static void XreadOffsetDSPParameter(const uint8_t* cursor, XDSPOrvaneParameterID* parameter, int32_t& value,
                                        bool carriesValue);
    static void XloadOffsetDSPParameter(uint8_t* cursor, const XDSPOrvaneParameterID* parameter, int32_t value,
                                        bool readWrite, bool carriesValue);

private:
    uint32_t xrecordSize() const { return m_readWrite || m_carriesValue ? 18 : 14; }

    bool m_parseMode = true;
    bool m_carriesValue = false;
    bool m_readWrite = false;
    uint8_t* m_record = nullptr;
};

/** A count and CTRL records; in parse mode the flags come from the first record. */
class XPellanorCTRLMultiPayload : public XPellanorDSPMultiPayloadBase
{
public:
    XPellanorCTRLMultiPayload() : XPellanorDSPMultiPayloadBase(14) {}
    XPellanorCTRLMultiPayload(bool carriesValue, bool readWrite);

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;

    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter, int32_t& value) const;
    bool XreadDSPRW() const { return m_readWrite; }

private:
    bool m_parseMode = true;
    bool m_carriesValue = false;
    bool m_readWrite = false;
};

// ---- Messages ----------------------------------------------------------------------------------

/** Base of the DSP messages: payload type 0, no payload of its own. */
class XPellanorDSPMessage : public XPellanorMessage
{
public:
    XPellanorDSPMessage();
};

class XPellanorDSPReadMessage : public XPellanorDSPMessage
{
public:
    XPellanorDSPReadMessage();
    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter) const;
};

class XPellanorDSPWriteMessage : public XPellanorDSPMessage
{
public:
    XPellanorDSPWriteMessage();
    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const;
};

class XPellanorDSPMultiReadMessage : public XPellanorDSPMessage
{
public:
    XPellanorDSPMultiReadMessage();
    void XloadNumberOfParameters(uint16_t count);
    uint16_t XreadNumberOfParameters() const;
    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter) const;
};

class XPellanorDSPMultiWriteMessage : public XPellanorDSPMessage
{
public:
    XPellanorDSPMultiWriteMessage();
    void XloadNumberOfParameters(uint16_t count);
    uint16_t XreadNumberOfParameters() const;
    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter, int32_t& value) const;
};

/** Keeps the frame's payload-type byte as the buffer holds it. */
class XPellanorCTRLMessage : public XPellanorMessage
{
public:
    XPellanorCTRLMessage();
    XPellanorCTRLMessage(bool carriesValue, bool readWrite);

    bool XreadDSPRW() const;
    void XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const;
};

class XPellanorCTRLMultiMessage : public XPellanorCTRLMessage
{
public:
    XPellanorCTRLMultiMessage();
    XPellanorCTRLMultiMessage(bool carriesValue, bool readWrite);

    void XloadNumberOfParameters(uint16_t count);
    uint16_t XreadNumberOfParameters() const;
    void XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter, int32_t value);
    void XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter, int32_t& value) const;
    /** Takes n as the frame's buffer size without reallocating; refused, logged, when n is
        more than the bound buffer holds. */
    bool XadjustBufSize(uint32_t size);
};
