#include "pellanor/XPellanorSYSMessageGeneric.h"

#include "foundation/XLogger.h"

#include <cstring>

void XPellanorSYSGenericPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_body = xfield(offset);
    m_boundLength = m_body != nullptr ? m_length : 0;
    offset += static_cast<uint32_t>(m_length);
}

void XPellanorSYSGenericPayload::XloadData(const uint8_t* source)
{
    // The bound length, not a later XsetLength: the body never reaches past what was bound.
    if (m_body != nullptr && source != nullptr && m_boundLength > 0)
        std::memcpy(m_body, source, static_cast<size_t>(std::min(m_length, m_boundLength)));
}

void XPellanorSYSGenericPayload::XreadData(uint8_t* destination) const
{
    if (m_body != nullptr && destination != nullptr && m_boundLength > 0)
        std::memcpy(destination, m_body, static_cast<size_t>(std::min(m_length, m_boundLength)));
}

XPellanorSYSMessageGeneric::XPellanorSYSMessageGeneric(int32_t bodyLength)
{
    xsetPayload(std::make_unique<XPellanorSYSGenericPayload>(bodyLength));
}

bool XPellanorSYSMessageGeneric::XinitializeMessage(uint16_t& offset, uint8_t* buffer, uint32_t size)
{
    if (buffer != nullptr)
    {
        auto* payload = xpayloadAs<XPellanorSYSGenericPayload>();
        const uint64_t needed = C_frameOverhead + static_cast<uint64_t>(payload != nullptr ? payload->XgetLength() : 0);
        if (size < needed)
        {
            XLogger::Xlog(XLOG_ERROR, "XPellanorSYSMessageGeneric->XinitializeMessage: Buffer of " + juce::String(size)
                                          + " bytes too short for a body of "
                                          + juce::String(static_cast<juce::int64>(needed - C_frameOverhead))
                                          + " bytes");
            return false;
        }
    }
    return XPellanorCPUMessage::XinitializeMessage(offset, buffer, size);
}

void XPellanorSYSMessageGeneric::XloadData(const uint8_t* source)
{
    if (auto* payload = xpayloadAs<XPellanorSYSGenericPayload>())
        payload->XloadData(source);
}

void XPellanorSYSMessageGeneric::XreadData(uint8_t* destination) const
{
    if (auto* payload = xpayloadAs<XPellanorSYSGenericPayload>())
        payload->XreadData(destination);
}
