#include "pellanor/XPellanorCPUMessage.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>

namespace
{
constexpr uint32_t C_commandOffset = 19;
constexpr uint32_t C_presetOffset = 21;
constexpr uint32_t C_sequenceOffset = 23;

void logError(const char* text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

const XPellanorCPUTransferCodes XPellanorCPUMessage::C_transfers[8] = {
    { "Netlist", 20, 22, 24, 19, 21, 23, 1024 },
    { "Schematic", 28, 30, 32, 27, 29, 31, 512 },
    { "Firmware", 34, 36, 38, 33, 35, 37, 512 },
    { "ZipFirmware", 34, 36, 38, 33, 35, 37, 4096 },
    { "Preset", 44, 46, 48, 43, 45, 47, 512 },
    { "PanelMini", 57, 51, 59, 58, 52, 60, 1024 },
    { "3rdPartyConfig", 81, 83, 85, 82, 84, 86, 512 },
    { "File", 61, 63, 65, 0, 0, 0, 4096 },
};

// ---- XPellanorCPUPayload ---------------------------------------------------------------------

void XPellanorCPUPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_commandField = xfield(offset);
    m_presetField = xfield(offset + 2);
    m_sequenceField = xfield(offset + 4);
    offset += C_headerSize;
}

void XPellanorCPUPayload::XloadCommand(XPellanorCPUCommand command, uint16_t presetNumber, uint16_t sequenceNumber)
{
    if (m_commandField == nullptr)
        return;
    XPellanorBytes::XputU16(m_commandField, command);
    XPellanorBytes::XputU16(m_presetField, presetNumber);
    XPellanorBytes::XputU16(m_sequenceField, sequenceNumber);
}

void XPellanorCPUPayload::XloadCommand(XPellanorCPUCommand command)
{
    if (m_commandField != nullptr)
        XPellanorBytes::XputU16(m_commandField, command);
}

void XPellanorCPUPayload::XloadPresetNumber(uint16_t presetNumber)
{
    if (m_presetField != nullptr)
        XPellanorBytes::XputU16(m_presetField, presetNumber);
}

void XPellanorCPUPayload::XloadPayloadNubmer(uint16_t sequenceNumber)
{
    if (m_sequenceField != nullptr)
        XPellanorBytes::XputU16(m_sequenceField, sequenceNumber);
}

void XPellanorCPUPayload::XreadCommand(XPellanorCPUCommand& command, uint16_t& presetNumber,
                                       uint16_t& sequenceNumber) const
{
    if (m_commandField == nullptr)
        return;
    command = XPellanorBytes::XgetU16(m_commandField);
    presetNumber = XPellanorBytes::XgetU16(m_presetField);
    sequenceNumber = XPellanorBytes::XgetU16(m_sequenceField);
}

void XPellanorCPUPayload::XreadCommand(XPellanorCPUCommand& command) const
{
    if (m_commandField != nullptr)
        command = XPellanorBytes::XgetU16(m_commandField);
}

void XPellanorCPUPayload::XreadPresetNumber(uint16_t& presetNumber) const
{
    if (m_presetField != nullptr)
        presetNumber = XPellanorBytes::XgetU16(m_presetField);
}

void XPellanorCPUPayload::XreadPayloadNubmer(uint16_t& sequenceNumber) const
{
    if (m_sequenceField != nullptr)
        sequenceNumber = XPellanorBytes::XgetU16(m_sequenceField);
}

// ---- XPellanorCPUBodyPayload -----------------------------------------------------------------

void XPellanorCPUBodyPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_body = xfield(offset);
    offset += m_bodySize;
}

void XPellanorCPUBodyPayload::xwriteText(uint32_t bodyOffset, uint32_t width, const juce::String& text)
{
    if (m_body != nullptr)
        XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(m_body + bodyOffset), static_cast<int>(width), text);
}

juce::String XPellanorCPUBodyPayload::xreadText(uint32_t bodyOffset, uint32_t width) const
{
    if (m_body == nullptr)
        return {};
    return XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(m_body + bodyOffset),
                                                static_cast<int>(width));
}

void XPellanorCPUBodyPayload::xwriteBytes(uint32_t bodyOffset, const uint8_t* source, uint32_t count)
{
    if (m_body != nullptr && source != nullptr)
        std::memcpy(m_body + bodyOffset, source, count);
}

void XPellanorCPUBodyPayload::xreadBytes(uint32_t bodyOffset, uint8_t* destination, uint32_t count) const
{
    if (m_body != nullptr && destination != nullptr)
        std::memcpy(destination, m_body + bodyOffset, count);
}

// ---- XPellanorCPUMessage ---------------------------------------------------------------------

XPellanorCPUMessage::XPellanorCPUMessage()
{
    xsetPayloadType(PellanorPayloadType_CPU);
}

XPellanorCPUPayload* XPellanorCPUMessage::xcpuPayload() const
{
    return xpayloadAs<XPellanorCPUPayload>();
}

void XPellanorCPUMessage::XloadCommand(XPellanorCPUCommand command, uint16_t presetNumber, uint16_t sequenceNumber)
{
    if (auto* payload = xcpuPayload())
        payload->XloadCommand(command, presetNumber, sequenceNumber);
    else
        logError("XPellanorCPUMessage->XloadCommand: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XloadCommand(XPellanorCPUCommand command)
{
    if (auto* payload = xcpuPayload())
        payload->XloadCommand(command);
    else
        logError("XPellanorCPUMessage->XloadCommand: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XloadPresetNumber(uint16_t presetNumber)
{
    if (auto* payload = xcpuPayload())
        payload->XloadPresetNumber(presetNumber);
    else
        logError("XPellanorCPUMessage->XloadPresetNumber: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XloadPayloadNubmer(uint16_t sequenceNumber)
{
    if (auto* payload = xcpuPayload())
        payload->XloadPayloadNubmer(sequenceNumber);
    else
        logError("XPellanorCPUMessage->XloadPayloadNubmer: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XreadCommand(XPellanorCPUCommand& command, uint16_t& presetNumber,
                                       uint16_t& sequenceNumber) const
{
    if (auto* payload = xcpuPayload())
        payload->XreadCommand(command, presetNumber, sequenceNumber);
    else
        logError("XPellanorCPUMessage->XreadCommand: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XreadCommand(XPellanorCPUCommand& command) const
{
    if (auto* payload = xcpuPayload())
        payload->XreadCommand(command);
    else
        logError("XPellanorCPUMessage->XreadCommand: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XreadPresetNumber(uint16_t& presetNumber) const
{
    if (auto* payload = xcpuPayload())
        payload->XreadPresetNumber(presetNumber);
    else
        logError("XPellanorCPUMessage->XreadPresetNumber: Null payload. Command aborted!");
}

void XPellanorCPUMessage::XreadPayloadNubmer(uint16_t& sequenceNumber) const
{
    if (auto* payload = xcpuPayload())
        payload->XreadPayloadNubmer(sequenceNumber);
    else
        logError("XPellanorCPUMessage->XreadPayloadNubmer: Null payload. Command aborted!");
}

XPellanorCPUCommand XPellanorCPUMessage::XgetCPUCommand(const uint8_t* frame, uint32_t L)
{
    if (frame == nullptr || L <= C_commandOffset - 1)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorCPUMessage->XgetCPUCommand: Message length too short %" + juce::String(L));
        return 0xFFFF;
    }
    return XPellanorBytes::XgetU16(frame + C_commandOffset);
}

uint16_t XPellanorCPUMessage::XgetCPUPresetNumber(const uint8_t* frame, uint32_t L)
{
    if (frame == nullptr || L <= C_presetOffset - 1)
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorCPUMessage->XgetCPUPresetNumber: Message length too short %" + juce::String(L));
        return 0;
    }
    return XPellanorBytes::XgetU16(frame + C_presetOffset);
}

uint16_t XPellanorCPUMessage::XgetCPUPayloadSequence(const uint8_t* frame, uint32_t L)
{
    if (frame == nullptr || L <= C_sequenceOffset - 1)
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorCPUMessage->XgetCPUPayloadSequence: Message length too short %" + juce::String(L));
        return 0;
    }
    return XPellanorBytes::XgetU16(frame + C_sequenceOffset);
}

XPellanorCPUCommand XPellanorCPUMessage::XgetReplyCommand(XPellanorCPUCommand request)
{
    switch (request)
    {
        case PellanorCPU_TCPTest:
            return PellanorCPU_ResetReply;
        case PellanorCPU_PCConfigLoad:
        case PellanorCPU_PCImageLoad:
        case PellanorCPU_ControlFirmwareLoad:
            return static_cast<XPellanorCPUCommand>(request + 1);
        default:
            return static_cast<XPellanorCPUCommand>(request | 0x8000);
    }
}

// ---- XPellanorCPUCommandMessage --------------------------------------------------------------

XPellanorCPUCommandMessage::XPellanorCPUCommandMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUPayload>());
}
