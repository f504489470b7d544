#include "pellanor/XPellanorDSPMessage.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

namespace
{
constexpr uint32_t C_nameOffset = 0;
constexpr uint32_t C_typeOffset = 8;
constexpr uint32_t C_permOffset = 9;
constexpr uint32_t C_channelOffset = 11;
constexpr uint32_t C_auxOffset = 12;
constexpr uint32_t C_paramOffset = 13;
constexpr uint32_t C_valueOffset = 14;
constexpr uint16_t C_writeBit = 0x8000;
constexpr uint32_t C_countSize = 2;

int32_t readValue(const uint8_t* at)
{
    return static_cast<int32_t>(XPellanorBytes::XgetU32(at));
}

void writeValue(uint8_t* at, int32_t value)
{
    XPellanorBytes::XputU32(at, static_cast<uint32_t>(value));
}
} // namespace

// ---- Records ---------------------------------------------------------------------------------

void XPellanorDSPReadPayload::XwriteRecord(uint8_t* record, const XDSPOrvaneParameterID& parameter, bool write)
{
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(record + C_nameOffset), C_nameSize,
                                       parameter.XgetModuleDefinitionName());
    record[C_typeOffset] = parameter.XgetDSPModType();
    uint16_t perm = static_cast<uint16_t>(parameter.XgetModulePermID() & ~C_writeBit);
    if (write)
        perm = static_cast<uint16_t>(perm | C_writeBit);
    XPellanorBytes::XputU16(record + C_permOffset, perm);
    record[C_channelOffset] = parameter.XgetDSPChannelID();
    record[C_auxOffset] = parameter.XgetDSPAuxID();
    record[C_paramOffset] = parameter.XgetDSPParamID();
}

void XPellanorDSPReadPayload::XreadRecord(const uint8_t* record, XDSPOrvaneParameterID& parameter, bool ctrlName)
{
    const char* name = reinterpret_cast<const char*>(record + C_nameOffset);
    if (ctrlName)
    {
        size_t length = 0;
        while (length < C_nameSize && name[length] != 0)
            ++length;
        juce::String text;
        XUtility::XconvertUTF8ToString(name, length, text);
        parameter.XsetModuleDefinitionName(text);
    }
    else
    {
        parameter.XsetModuleDefinitionName(XUtility::XcreateStringFromCharArray(name, C_nameSize));
    }
    parameter.XsetDSPModType(record[C_typeOffset]);
    parameter.XsetModulePermID(static_cast<unsigned short>(XPellanorBytes::XgetU16(record + C_permOffset) & ~C_writeBit));
    parameter.XsetDSPChannelID(record[C_channelOffset]);
    parameter.XsetDSPAuxID(record[C_auxOffset]);
    parameter.XsetDSPParamID(record[C_paramOffset]);
}

// ---- XPellanorDSPReadPayload -----------------------------------------------------------------

void XPellanorDSPReadPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_record = xfield(offset);
    offset += C_recordSize;
}

void XPellanorDSPReadPayload::XloadDSPParameter(const XDSPOrvaneParameterID* parameter)
{
    if (m_record != nullptr && parameter != nullptr)
        XwriteRecord(m_record, *parameter, m_write);
}

void XPellanorDSPReadPayload::XreadDSPParameter(XDSPOrvaneParameterID* parameter) const
{
    if (m_record != nullptr && parameter != nullptr)
        XreadRecord(m_record, *parameter, false);
}

void XPellanorDSPReadPayload::XreadOffsetDSPParameter(const uint8_t*& cursor, XDSPOrvaneParameterID* parameter)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XreadRecord(cursor, *parameter, false);
    cursor += C_recordSize;
}

void XPellanorDSPReadPayload::XloadOffsetDSPParameter(uint8_t*& cursor, const XDSPOrvaneParameterID* parameter,
                                                      bool write)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XwriteRecord(cursor, *parameter, write);
    cursor += C_recordSize;
}

// ---- XPellanorDSPWritePayload ----------------------------------------------------------------

void XPellanorDSPWritePayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorDSPReadPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_value = xfield(offset);
    offset += C_valueRecordSize - C_recordSize;
}

void XPellanorDSPWritePayload::XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value)
{
    if (m_record == nullptr || parameter == nullptr)
        return;
    XwriteRecord(m_record, *parameter, true);
    writeValue(m_value, value);
}

void XPellanorDSPWritePayload::XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const
{
    if (m_record == nullptr || parameter == nullptr)
        return;
    XreadRecord(m_record, *parameter, false);
    value = readValue(m_value);
}

void XPellanorDSPWritePayload::XreadOffsetDSPParameter(const uint8_t*& cursor, XDSPOrvaneParameterID* parameter,
                                                       int32_t& value)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XreadRecord(cursor, *parameter, false);
    value = readValue(cursor + C_valueOffset);
    cursor += C_valueRecordSize;
}

void XPellanorDSPWritePayload::XloadOffsetDSPParameter(uint8_t*& cursor, const XDSPOrvaneParameterID* parameter,
                                                       int32_t value)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XwriteRecord(cursor, *parameter, true);
    writeValue(cursor + C_valueOffset, value);
    cursor += C_valueRecordSize;
}

// ---- Multi payloads --------------------------------------------------------------------------

void XPellanorDSPMultiPayloadBase::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_count = xfield(offset);
    m_records = xfield(offset + C_countSize);
    offset += C_countSize;
}

uint16_t XPellanorDSPMultiPayloadBase::XcalculateMessageLength()
{
    const uint32_t stored = m_count != nullptr ? XPellanorBytes::XgetU16(m_count) : 0;
    return static_cast<uint16_t>(C_countSize + m_recordSize * juce::jmin<uint32_t>(stored, C_maxParameters));
}

uint32_t XPellanorDSPMultiPayloadBase::XcalculateMaxMessageLength()
{
    return C_countSize + m_recordSize * C_maxParameters;
}

void XPellanorDSPMultiPayloadBase::XloadNumberOfParameters(uint16_t count)
{
    if (m_count != nullptr)
        XPellanorBytes::XputU16(m_count, juce::jmin(count, C_maxParameters));
}

uint16_t XPellanorDSPMultiPayloadBase::XgetRecordCapacity() const
{
    if (m_records == nullptr)
        return 0;
    // A frame not yet completed has 0 in its length field: then the buffer alone counts.
    uint64_t limit = m_frameSize;
    const uint32_t announced = xframeLength();
    if (announced != 0 && announced != XPellanorMessage::C_extendedLengthMark)
        limit = juce::jmin<uint64_t>(limit, static_cast<uint64_t>(announced) + 1);
    const auto start = static_cast<uint64_t>(m_records - m_frame);
    if (limit <= start)
        return 0;
    return static_cast<uint16_t>(juce::jmin<uint64_t>((limit - start) / m_recordSize, C_maxParameters));
}

uint16_t XPellanorDSPMultiPayloadBase::XreadNumberOfParameters() const
{
    if (m_count == nullptr)
        return 0;
    return juce::jmin(XPellanorBytes::XgetU16(m_count), XgetRecordCapacity());
}

uint8_t* XPellanorDSPMultiPayloadBase::xrecord(uint16_t index) const
{
    if (m_records == nullptr || index >= C_maxParameters)
        return nullptr;
    uint8_t* record = m_records + static_cast<size_t>(index) * m_recordSize;
    return xinsideFrame(record, m_recordSize) ? record : nullptr;
}

void XPellanorDSPMultiReadPayload::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter)
{
    if (uint8_t* record = xrecord(index); record != nullptr && parameter != nullptr)
        XPellanorDSPReadPayload::XwriteRecord(record, *parameter, false);
}

void XPellanorDSPMultiReadPayload::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter) const
{
    if (parameter == nullptr || index >= XgetRecordCapacity())
        return;
    if (const uint8_t* record = xrecord(index))
        XPellanorDSPReadPayload::XreadRecord(record, *parameter, false);
}

void XPellanorDSPMultiWritePayload::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter,
                                                      int32_t value)
{
    uint8_t* record = xrecord(index);
    if (record == nullptr || parameter == nullptr)
        return;
    XPellanorDSPReadPayload::XwriteRecord(record, *parameter, true);
    writeValue(record + C_valueOffset, value);
}

void XPellanorDSPMultiWritePayload::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter,
                                                      int32_t& value) const
{
    if (parameter == nullptr || index >= XgetRecordCapacity())
        return;
    if (const uint8_t* record = xrecord(index))
    {
        XPellanorDSPReadPayload::XreadRecord(record, *parameter, false);
        value = readValue(record + C_valueOffset);
    }
}

// ---- CTRL payloads ---------------------------------------------------------------------------

XPellanorCTRLPayload::XPellanorCTRLPayload(bool carriesValue, bool readWrite)
    : m_parseMode(false), m_carriesValue(carriesValue || readWrite), m_readWrite(readWrite)
{
}

void XPellanorCTRLPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_record = xfield(offset);
    if (m_parseMode)
    {
        // The flags come from the received record; a frame too short for it has none.
        const uint8_t* perm = m_record != nullptr ? m_record + C_permOffset : nullptr;
        m_readWrite = xinsideFrame(perm, 2) && (XPellanorBytes::XgetU16(perm) & C_writeBit) != 0;
        m_carriesValue = m_readWrite;
    }
    else
    {
        m_carriesValue = m_carriesValue || m_readWrite;
    }
    offset += xrecordSize();
}

void XPellanorCTRLPayload::XloadOffsetDSPParameter(uint8_t* cursor, const XDSPOrvaneParameterID* parameter,
                                                   int32_t value, bool readWrite, bool carriesValue)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XPellanorDSPReadPayload::XwriteRecord(cursor, *parameter, readWrite);
    if (carriesValue)
        writeValue(cursor + C_valueOffset, value);
}

void XPellanorCTRLPayload::XreadOffsetDSPParameter(const uint8_t* cursor, XDSPOrvaneParameterID* parameter,
                                                   int32_t& value, bool carriesValue)
{
    if (cursor == nullptr || parameter == nullptr)
        return;
    XPellanorDSPReadPayload::XreadRecord(cursor, *parameter, true);
    if (carriesValue)
        value = readValue(cursor + C_valueOffset);
}

void XPellanorCTRLPayload::XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value)
{
    if (m_record != nullptr)
        XloadOffsetDSPParameter(m_record, parameter, value, m_readWrite, m_carriesValue);
}

void XPellanorCTRLPayload::XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const
{
    if (m_record != nullptr)
        XreadOffsetDSPParameter(m_record, parameter, value, m_carriesValue);
}

XPellanorCTRLMultiPayload::XPellanorCTRLMultiPayload(bool carriesValue, bool readWrite)
    : XPellanorDSPMultiPayloadBase(carriesValue || readWrite ? 18 : 14),
      m_parseMode(false),
      m_carriesValue(carriesValue),
      m_readWrite(readWrite)
{
}

void XPellanorCTRLMultiPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorDSPMultiPayloadBase::XinitializeMessage(buffer, bufferSize, offset);
    if (m_parseMode)
    {
        const uint8_t* perm = m_records != nullptr ? m_records + C_permOffset : nullptr;
        m_readWrite = xinsideFrame(perm, 2) && (XPellanorBytes::XgetU16(perm) & C_writeBit) != 0;
        m_carriesValue = m_readWrite;
    }
    m_recordSize = m_readWrite || m_carriesValue ? 18 : 14;
}

void XPellanorCTRLMultiPayload::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter,
                                                  int32_t value)
{
    if (uint8_t* record = xrecord(index))
        XPellanorCTRLPayload::XloadOffsetDSPParameter(record, parameter, value, m_readWrite, m_carriesValue);
}

void XPellanorCTRLMultiPayload::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter,
                                                  int32_t& value) const
{
    if (index >= XgetRecordCapacity())
        return;
    if (const uint8_t* record = xrecord(index))
        XPellanorCTRLPayload::XreadOffsetDSPParameter(record, parameter, value, m_readWrite);
}

// ---- Messages --------------------------------------------------------------------------------

XPellanorDSPMessage::XPellanorDSPMessage()
{
    xsetPayloadType(PellanorPayloadType_DSP);
}

XPellanorDSPReadMessage::XPellanorDSPReadMessage()
{
    xsetPayload(std::make_unique<XPellanorDSPReadPayload>());
}

void XPellanorDSPReadMessage::XloadDSPParameter(const XDSPOrvaneParameterID* parameter)
{
    if (auto* payload = xpayloadAs<XPellanorDSPReadPayload>())
        payload->XloadDSPParameter(parameter);
}

void XPellanorDSPReadMessage::XreadDSPParameter(XDSPOrvaneParameterID* parameter) const
{
    if (auto* payload = xpayloadAs<XPellanorDSPReadPayload>())
        payload->XreadDSPParameter(parameter);
}

XPellanorDSPWriteMessage::XPellanorDSPWriteMessage()
{
    xsetPayload(std::make_unique<XPellanorDSPWritePayload>());
}

void XPellanorDSPWriteMessage::XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value)
{
    if (auto* payload = xpayloadAs<XPellanorDSPWritePayload>())
        payload->XloadDSPParameter(parameter, value);
}

void XPellanorDSPWriteMessage::XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const
{
    if (auto* payload = xpayloadAs<XPellanorDSPWritePayload>())
        payload->XreadDSPParameter(parameter, value);
}

XPellanorDSPMultiReadMessage::XPellanorDSPMultiReadMessage()
{
    xsetPayloadType(PellanorPayloadType_MultiDSP);
    xsetPayload(std::make_unique<XPellanorDSPMultiReadPayload>());
}

void XPellanorDSPMultiReadMessage::XloadNumberOfParameters(uint16_t count)
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiReadPayload>())
        payload->XloadNumberOfParameters(count);
}

uint16_t XPellanorDSPMultiReadMessage::XreadNumberOfParameters() const
{
    auto* payload = xpayloadAs<XPellanorDSPMultiReadPayload>();
    return payload != nullptr ? payload->XreadNumberOfParameters() : 0;
}

void XPellanorDSPMultiReadMessage::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter)
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiReadPayload>())
        payload->XloadDSPParameter(index, parameter);
}

void XPellanorDSPMultiReadMessage::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter) const
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiReadPayload>())
        payload->XreadDSPParameter(index, parameter);
}

XPellanorDSPMultiWriteMessage::XPellanorDSPMultiWriteMessage()
{
    xsetPayloadType(PellanorPayloadType_MultiDSP);
    xsetPayload(std::make_unique<XPellanorDSPMultiWritePayload>());
}

void XPellanorDSPMultiWriteMessage::XloadNumberOfParameters(uint16_t count)
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiWritePayload>())
        payload->XloadNumberOfParameters(count);
}

uint16_t XPellanorDSPMultiWriteMessage::XreadNumberOfParameters() const
{
    auto* payload = xpayloadAs<XPellanorDSPMultiWritePayload>();
    return payload != nullptr ? payload->XreadNumberOfParameters() : 0;
}

void XPellanorDSPMultiWriteMessage::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter,
                                                      int32_t value)
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiWritePayload>())
        payload->XloadDSPParameter(index, parameter, value);
}

void XPellanorDSPMultiWriteMessage::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter,
                                                      int32_t& value) const
{
    if (auto* payload = xpayloadAs<XPellanorDSPMultiWritePayload>())
        payload->XreadDSPParameter(index, parameter, value);
}

XPellanorCTRLMessage::XPellanorCTRLMessage()
{
    xsetPayload(std::make_unique<XPellanorCTRLPayload>());
}

XPellanorCTRLMessage::XPellanorCTRLMessage(bool carriesValue, bool readWrite)
{
    xsetPayload(std::make_unique<XPellanorCTRLPayload>(carriesValue, readWrite));
}

bool XPellanorCTRLMessage::XreadDSPRW() const
{
    if (auto* single = xpayloadAs<XPellanorCTRLPayload>())
        return single->XreadDSPRW();
    if (auto* multi = xpayloadAs<XPellanorCTRLMultiPayload>())
        return multi->XreadDSPRW();
    return false;
}

void XPellanorCTRLMessage::XloadDSPParameter(const XDSPOrvaneParameterID* parameter, int32_t value)
{
    if (auto* payload = xpayloadAs<XPellanorCTRLPayload>())
        payload->XloadDSPParameter(parameter, value);
}

void XPellanorCTRLMessage::XreadDSPParameter(XDSPOrvaneParameterID* parameter, int32_t& value) const
{
    if (auto* payload = xpayloadAs<XPellanorCTRLPayload>())
        payload->XreadDSPParameter(parameter, value);
}

XPellanorCTRLMultiMessage::XPellanorCTRLMultiMessage()
{
    xsetPayload(std::make_unique<XPellanorCTRLMultiPayload>());
}

XPellanorCTRLMultiMessage::XPellanorCTRLMultiMessage(bool carriesValue, bool readWrite)
    : XPellanorCTRLMessage(carriesValue, readWrite)
{
    xsetPayload(std::make_unique<XPellanorCTRLMultiPayload>(carriesValue, readWrite));
}

void XPellanorCTRLMultiMessage::XloadNumberOfParameters(uint16_t count)
{
    if (auto* payload = xpayloadAs<XPellanorCTRLMultiPayload>())
        payload->XloadNumberOfParameters(count);
}

uint16_t XPellanorCTRLMultiMessage::XreadNumberOfParameters() const
{
    auto* payload = xpayloadAs<XPellanorCTRLMultiPayload>();
    return payload != nullptr ? payload->XreadNumberOfParameters() : 0;
}

void XPellanorCTRLMultiMessage::XloadDSPParameter(uint16_t index, const XDSPOrvaneParameterID* parameter,
                                                  int32_t value)
{
    if (auto* payload = xpayloadAs<XPellanorCTRLMultiPayload>())
        payload->XloadDSPParameter(index, parameter, value);
}

void XPellanorCTRLMultiMessage::XreadDSPParameter(uint16_t index, XDSPOrvaneParameterID* parameter,
                                                  int32_t& value) const
{
    if (auto* payload = xpayloadAs<XPellanorCTRLMultiPayload>())
        payload->XreadDSPParameter(index, parameter, value);
}

bool XPellanorCTRLMultiMessage::XadjustBufSize(uint32_t size)
{
    if (xadjustBufferSize(size))
        return true;
    XLogger::Xlog(XLOG_ERROR, "XPellanorCTRLMultiMessage->XadjustBufSize: Size " + juce::String(size)
                                  + " larger than the buffer");
    return false;
}
