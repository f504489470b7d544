#include "pellanor/XPellanorCPUInfoMessages.h"

#include "foundation/XLogger.h"

namespace
{
constexpr uint32_t C_hashWidth = 32;
constexpr uint32_t C_presetNameWidth = 32;
} // namespace

// ---- Netlist and schematic information ---------------------------------------------------------

void XPellanorCPUImageInfoPayload::xloadInfo(uint32_t size, const juce::String& hash)
{
    if (m_body == nullptr)
        return;
    XPellanorBytes::XputU32(m_body, size);
    xwriteText(4, C_hashWidth, hash);
}

void XPellanorCPUImageInfoPayload::xreadInfo(uint32_t& size, juce::String& hash) const
{
    if (m_body == nullptr)
        return;
    size = XPellanorBytes::XgetU32(m_body);
    hash = xreadText(4, C_hashWidth);
}

XPellanorCPUNetlistInfoMessage::XPellanorCPUNetlistInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUNetlistInfoPayload>());
}

void XPellanorCPUNetlistInfoMessage::XloadNetlistInfo(uint32_t size, const juce::String& hash)
{
    if (auto* payload = xpayloadAs<XPellanorCPUNetlistInfoPayload>())
        payload->XloadNetlistInfo(size, hash);
}

void XPellanorCPUNetlistInfoMessage::XreadNetlistInfo(uint32_t& size, juce::String& hash) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUNetlistInfoPayload>())
        payload->XreadNetlistInfo(size, hash);
}

XPellanorCPUSchematicInfoMessage::XPellanorCPUSchematicInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUSchematicInfoPayload>());
}

void XPellanorCPUSchematicInfoMessage::XloadSchematicInfo(uint32_t size, const juce::String& hash)
{
    if (auto* payload = xpayloadAs<XPellanorCPUSchematicInfoPayload>())
        payload->XloadSchematicInfo(size, hash);
}

void XPellanorCPUSchematicInfoMessage::XreadSchematicInfo(uint32_t& size, juce::String& hash) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUSchematicInfoPayload>())
        payload->XreadSchematicInfo(size, hash);
}

// ---- File name, file information ---------------------------------------------------------------

void XPellanorCPUFileNamePayload::XloadFilename(const juce::String& name)
{
    xwriteText(0, C_bodySize, name);
}

void XPellanorCPUFileNamePayload::XreadFilename(juce::String& name) const
{
    if (m_body != nullptr)
        name = xreadText(0, C_bodySize);
}

XPellanorCPUFileInfoReadMessage::XPellanorCPUFileInfoReadMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUFileInfoReadPayload>());
}

void XPellanorCPUFileInfoReadMessage::XloadFilename(const juce::String& name)
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileInfoReadPayload>())
        payload->XloadFilename(name);
}

void XPellanorCPUFileInfoReadMessage::XreadFilename(juce::String& name) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileInfoReadPayload>())
        payload->XreadFilename(name);
}

XPellanorCPUFileDeleteMessage::XPellanorCPUFileDeleteMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUFileDeletePayload>());
}

void XPellanorCPUFileDeleteMessage::XloadFilename(const juce::String& name)
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileDeletePayload>())
        payload->XloadFilename(name);
}

void XPellanorCPUFileDeleteMessage::XreadFilename(juce::String& name) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileDeletePayload>())
        payload->XreadFilename(name);
}

void XPellanorCPUFileInfoPayload::XloadFileInfo(uint32_t size, const juce::String& hash)
{
    if (m_body == nullptr)
        return;
    xwriteText(0, C_hashWidth, hash);
    XPellanorBytes::XputU32(m_body + C_hashWidth, size);
}

void XPellanorCPUFileInfoPayload::XreadFileInfo(uint32_t& size, juce::String& hash) const
{
    if (m_body == nullptr)
        return;
    hash = xreadText(0, C_hashWidth);
    size = XPellanorBytes::XgetU32(m_body + C_hashWidth);
}

XPellanorCPUFileInfoMessage::XPellanorCPUFileInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUFileInfoPayload>());
}

void XPellanorCPUFileInfoMessage::XloadFileInfo(uint32_t size, const juce::String& hash)
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileInfoPayload>())
        payload->XloadFileInfo(size, hash);
}

void XPellanorCPUFileInfoMessage::XreadFileInfo(uint32_t& size, juce::String& hash) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileInfoPayload>())
        payload->XreadFileInfo(size, hash);
}

// ---- Preset enable mask ------------------------------------------------------------------------

void XPellanorCPUPresetEnableMaskPayload::XloadPresetMask(const uint8_t* mask)
{
    xwriteBytes(0, mask, C_bodySize);
}

void XPellanorCPUPresetEnableMaskPayload::XreadPresetMask(uint8_t* mask) const
{
    xreadBytes(0, mask, C_bodySize);
}

XPellanorCPUPresetEnableMaskMessage::XPellanorCPUPresetEnableMaskMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUPresetEnableMaskPayload>());
}

void XPellanorCPUPresetEnableMaskMessage::XloadPresetMask(const uint8_t* mask)
{
    if (auto* payload = xpayloadAs<XPellanorCPUPresetEnableMaskPayload>())
        payload->XloadPresetMask(mask);
}

void XPellanorCPUPresetEnableMaskMessage::XreadPresetMask(uint8_t* mask) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUPresetEnableMaskPayload>())
        payload->XreadPresetMask(mask);
}

// ---- Preset information ------------------------------------------------------------------------

void XPellanorCPUPresetInfoPayload::XloadPresetInfo(uint8_t state, const juce::String& name,
                                                    const juce::String& hash)
{
    if (m_body == nullptr)
        return;
    m_body[0] = state;
    xwriteText(1, C_presetNameWidth, name);
    xwriteText(1 + C_presetNameWidth, C_hashWidth, hash);
}

void XPellanorCPUPresetInfoPayload::XreadPresetInfo(uint8_t& state, juce::String& name, juce::String& hash) const
{
    if (m_body == nullptr)
        return;
    state = m_body[0];
    name = xreadText(1, C_presetNameWidth);
    hash = xreadText(1 + C_presetNameWidth, C_hashWidth);
}

// ---- Multi request -----------------------------------------------------------------------------

XPellanorCPUPresetInfoMultiRequestMessage::XPellanorCPUPresetInfoMultiRequestMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUPayload>());
}

void XPellanorCPUPresetInfoMultiRequestMessage::xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset)
{
    XPellanorCPUMessage::xbindPayloads(buffer, size, offset);
    for (auto& payload : m_further)
        payload.XinitializeMessage(buffer, size, offset);
}

uint16_t XPellanorCPUPresetInfoMultiRequestMessage::XcalculateMessageLength()
{
    return static_cast<uint16_t>(XPellanorCPUMessage::XcalculateMessageLength()
                                 + (C_entries - 1) * m_further[0].XcalculateMessageLength());
}

uint32_t XPellanorCPUPresetInfoMultiRequestMessage::XcalculateMaxMessageLength()
{
    return XPellanorCPUMessage::XcalculateMaxMessageLength()
           + (C_entries - 1) * m_further[0].XcalculateMaxMessageLength();
}

uint32_t XPellanorCPUPresetInfoMultiRequestMessage::XcalculateExtendedMessageLength()
{
    return XPellanorCPUMessage::XcalculateExtendedMessageLength()
           + (C_entries - 1) * m_further[0].XcalculateMessageLength();
}

void XPellanorCPUPresetInfoMultiRequestMessage::XloadMultiCommand(XPellanorCPUCommand command, uint16_t first)
{
    if (first >= C_presetCount)
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorCPUPresetInfoMultiRequestMessage->XloadMultiCommand: Invalid preset ID. Command aborted!");
        return;
    }
    XloadCommand(command, first, 0);
    for (int k = 1; k < C_entries && first + k < C_presetCount; ++k)
        m_further[static_cast<size_t>(k - 1)].XloadCommand(command, static_cast<uint16_t>(first + k), 0);
}

// ---- Multi response ----------------------------------------------------------------------------

XPellanorCPUPresetInfoMultiResponseMessage::XPellanorCPUPresetInfoMultiResponseMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUPresetInfoPayload>());
}

void XPellanorCPUPresetInfoMultiResponseMessage::xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset)
{
    XPellanorCPUMessage::xbindPayloads(buffer, size, offset);
    for (auto& payload : m_further)
        payload.XinitializeMessage(buffer, size, offset);
}

uint16_t XPellanorCPUPresetInfoMultiResponseMessage::XcalculateMessageLength()
{
    return static_cast<uint16_t>(XPellanorCPUMessage::XcalculateMessageLength()
                                 + (C_entries - 1) * m_further[0].XcalculateMessageLength());
}

uint32_t XPellanorCPUPresetInfoMultiResponseMessage::XcalculateMaxMessageLength()
{
    return XPellanorCPUMessage::XcalculateMaxMessageLength()
           + (C_entries - 1) * m_further[0].XcalculateMaxMessageLength();
}

uint32_t XPellanorCPUPresetInfoMultiResponseMessage::XcalculateExtendedMessageLength()
{
    return XPellanorCPUMessage::XcalculateExtendedMessageLength()
           + (C_entries - 1) * m_further[0].XcalculateMessageLength();
}

XPellanorCPUPresetInfoPayload* XPellanorCPUPresetInfoMultiResponseMessage::xentry(int k)
{
    return k == 0 ? xpayloadAs<XPellanorCPUPresetInfoPayload>() : &m_further[static_cast<size_t>(k - 1)];
}

const XPellanorCPUPresetInfoPayload* XPellanorCPUPresetInfoMultiResponseMessage::xentry(int k) const
{
    return k == 0 ? xpayloadAs<XPellanorCPUPresetInfoPayload>() : &m_further[static_cast<size_t>(k - 1)];
}

bool XPellanorCPUPresetInfoMultiResponseMessage::xcheckFirst(uint16_t first, const char* operation) const
{
    // Ten elements from first must lie inside the caller's arrays of 70 presets.
    if (first + C_entries <= C_presetCount)
        return true;
    XLogger::Xlog(XLOG_ERROR, juce::String("XPellanorCPUPresetInfoMultiResponseMessage->") + operation
                                  + ": Invalid preset ID " + juce::String(first) + ". Command aborted!");
    return false;
}

void XPellanorCPUPresetInfoMultiResponseMessage::XloadPresetInfo(uint16_t first, const uint8_t* states,
                                                                 const juce::String* names,
                                                                 const juce::String* hashes)
{
    if (states == nullptr || names == nullptr || hashes == nullptr || !xcheckFirst(first, "XloadPresetInfo"))
        return;
    for (int k = 0; k < C_entries; ++k)
        if (auto* entry = xentry(k))
            entry->XloadPresetInfo(states[first + k], names[first + k], hashes[first + k]);
}

void XPellanorCPUPresetInfoMultiResponseMessage::XreadPresetInfo(uint16_t first, uint8_t* states,
                                                                 juce::String* names, juce::String* hashes) const
{
    if (states == nullptr || names == nullptr || hashes == nullptr || !xcheckFirst(first, "XreadPresetInfo"))
        return;
    for (int k = 0; k < C_entries; ++k)
        if (const auto* entry = xentry(k))
            entry->XreadPresetInfo(states[first + k], names[first + k], hashes[first + k]);
}
