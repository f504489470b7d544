#pragma once
// The device-management messages of the Pellanor protocol. Every CPU payload begins with the
// six-byte CPU header at frame offset 19: command, preset number and sequence number, each
// 16-bit big-endian. The kind-specific body follows at frame offset 25.
//
// Each message kind is a message class and a payload class. The payload has an Xload writer
// and an Xread reader per field; the message forwards them to its payload and does nothing
// when the payload is missing or of another class. One message class serves several command
// codes (a request and its reply, a load and a read): the sender picks the code.
#include "pellanor/XPellanorMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** A CPU command code. */
using XPellanorCPUCommand = uint16_t;

/** The command codes the system uses, by meaning. */
enum OrvanePellanorCPUCommand : XPellanorCPUCommand
{
    PellanorCPU_RemoteReset = 1,
    PellanorCPU_SetPassword = 3,
    PellanorCPU_SetDeviceName = 11,
    PellanorCPU_SetEthernetInfo = 12,
    PellanorCPU_FrontPanelFlash = 13,
    PellanorCPU_DeviceInfoRequest = 14,
    PellanorCPU_PresetInfoRequest = 15,
    PellanorCPU_LoadPresetEnableMask = 16,
    PellanorCPU_NetlistInfoRequest = 17,
    PellanorCPU_LoadNetlistInfo = 18,
    PellanorCPU_NetlistReadBegin = 19,
    PellanorCPU_NetlistLoadBegin = 20,
    PellanorCPU_NetlistReadData = 21,
    PellanorCPU_NetlistLoadData = 22,
    PellanorCPU_NetlistReadEnd = 23,
    PellanorCPU_NetlistLoadEnd = 24,
    PellanorCPU_SchematicInfoRequest = 25,
    PellanorCPU_LoadSchematicInfo = 26,
    PellanorCPU_SchematicReadBegin = 27,
    PellanorCPU_SchematicLoadBegin = 28,
    PellanorCPU_SchematicReadData = 29,
    PellanorCPU_SchematicLoadData = 30,
    PellanorCPU_SchematicReadEnd = 31,
    PellanorCPU_SchematicLoadEnd = 32,
    PellanorCPU_FirmwareReadBegin = 33,
    PellanorCPU_FirmwareLoadBegin = 34,
    PellanorCPU_FirmwareReadData = 35,
    PellanorCPU_FirmwareLoadData = 36,
    PellanorCPU_FirmwareReadEnd = 37,
    PellanorCPU_FirmwareLoadEnd = 38,
    PellanorCPU_RunNetlist = 39,
    PellanorCPU_MarkInitialized = 40,
    PellanorCPU_RunFirmwareUpgrade = 41,
    PellanorCPU_Mute = 42,
    PellanorCPU_PresetReadBegin = 43,
    PellanorCPU_PresetLoadBegin = 44,
    PellanorCPU_PresetReadData = 45,
    PellanorCPU_PresetLoadData = 46,
    PellanorCPU_PresetReadEnd = 47,
    PellanorCPU_PresetLoadEnd = 48,
    PellanorCPU_RecallPreset = 49,
    PellanorCPU_IgnoredUDP = 50,
    PellanorCPU_PanelMiniLoadData = 51,
    PellanorCPU_PanelMiniReadData = 52,
    PellanorCPU_TCPTest = 54,
    PellanorCPU_UDPTest = 55,
    PellanorCPU_PanelMiniLoadBegin = 57,
    PellanorCPU_PanelMiniReadBegin = 58,
    PellanorCPU_PanelMiniLoadEnd = 59,
    PellanorCPU_PanelMiniReadEnd = 60,
    PellanorCPU_FileLoadBegin = 61,
    PellanorCPU_FileLoadData = 63,
    PellanorCPU_FileLoadEnd = 65,
    PellanorCPU_FileInfoRequest = 67,
    PellanorCPU_SetRTC = 69,
    PellanorCPU_ReadRTC = 70,
    PellanorCPU_ReloadSiteManagerConfig = 71,
    PellanorCPU_ClearSiteManagerConfig = 72,
    PellanorCPU_ClearUserData = 73,
    PellanorCPU_SetDNS = 76,
    PellanorCPU_SetTimeZone = 77,
    PellanorCPU_SetEmail = 78,
    PellanorCPU_HalvatInfoRequest = 79,
    PellanorCPU_SetConsoleApplication = 80,
    PellanorCPU_3rdPartyConfigLoadBegin = 81,
    PellanorCPU_3rdPartyConfigReadBegin = 82,
    PellanorCPU_3rdPartyConfigLoadData = 83,
    PellanorCPU_3rdPartyConfigReadData = 84,
    PellanorCPU_3rdPartyConfigLoadEnd = 85,
    PellanorCPU_3rdPartyConfigReadEnd = 86,
    PellanorCPU_Heartbeat = 0x8000,
    PellanorCPU_ResetReply = 0x8001,
    PellanorCPU_PresetRecalledNotice = 0x8002,
    PellanorCPU_DeviceInfo = 0x800E,
    PellanorCPU_PresetInfoReply = 0x800F,
    PellanorCPU_IgnoredUDPReply = 0x8032,
    PellanorCPU_NetlistRenewedNotice = 0x8035,
    PellanorCPU_UDPTestReply = 0x8037,
    PellanorCPU_PCConfigLoad = 0x8200,
    PellanorCPU_PCImageLoad = 0x8202,
    PellanorCPU_ControlFirmwareLoad = 0x8204
};

/** The codes of one segmented transfer. A transfer without a read direction has 0 there. */
struct XPellanorCPUTransferCodes
{
    const char* name;
    XPellanorCPUCommand loadBegin, loadData, loadEnd;
    XPellanorCPUCommand readBegin, readData, readEnd;
    uint16_t segmentSize;
};

/** The CPU header: a view onto frame offsets 19 to 24. */
class XPellanorCPUPayload : public XPellanorPayload
{
public:
    static constexpr uint32_t C_headerSize = 6;

    XPellanorCPUPayload() = default;
    ~XPellanorCPUPayload() override = default;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return C_headerSize; }
    uint32_t XcalculateMaxMessageLength() override { return C_headerSize; }
    uint32_t XcalculateExtendedMessageLength() override { return C_headerSize; }

    void XloadCommand(XPellanorCPUCommand command, uint16_t presetNumber, uint16_t sequenceNumber);
    /** The command alone; preset and sequence numbers stay as they are. */
    void XloadCommand(XPellanorCPUCommand command);
    void XloadPresetNumber(uint16_t presetNumber);
    void XloadPayloadNubmer(uint16_t sequenceNumber);
    void XreadCommand(XPellanorCPUCommand& command, uint16_t& presetNumber, uint16_t& sequenceNumber) const;
    void XreadCommand(XPellanorCPUCommand& command) const;
    void XreadPresetNumber(uint16_t& presetNumber) const;
    void XreadPayloadNubmer(uint16_t& sequenceNumber) const;

protected:
    uint8_t* m_commandField = nullptr;
    uint8_t* m_presetField = nullptr;
    uint8_t* m_sequenceField = nullptr;
};

/** A CPU payload whose body has a fixed size: the base of the kinds with fixed fields. Their
    fields lie at fixed offsets from the body pointer; an unbound payload (null body) reads
    and writes nothing. */
class XPellanorCPUBodyPayload : public XPellanorCPUPayload
{
public:
    explicit XPellanorCPUBodyPayload(uint32_t bodySize) : m_bodySize(bodySize) {}

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return static_cast<uint16_t>(C_headerSize + m_bodySize); }
    uint32_t XcalculateMaxMessageLength() override { return C_headerSize + m_bodySize; }

    uint32_t XgetBodySize() const { return m_bodySize; }

protected:
    /** Fixed-width UTF-8 text: cut at the width, the rest filled with 0x00. */
    void xwriteText(uint32_t bodyOffset, uint32_t width, const juce::String& text);
    /** The bytes up to the first 0x00 or 0xFF within the width. */
    juce::String xreadText(uint32_t bodyOffset, uint32_t width) const;
    /** Copies count bytes in; nothing when source is null. */
    void xwriteBytes(uint32_t bodyOffset, const uint8_t* source, uint32_t count);
    /** Copies count bytes out; nothing when destination is null. */
    void xreadBytes(uint32_t bodyOffset, uint8_t* destination, uint32_t count) const;

    const uint32_t m_bodySize;
    uint8_t* m_body = nullptr;
};

class XPellanorCPUMessage : public XPellanorMessage
{
public:
    XPellanorCPUMessage();
    ~XPellanorCPUMessage() override = default;

    // Forwarded to the payload; without one each logs and does nothing (out-values keep what
    // the caller put there).
    void XloadCommand(XPellanorCPUCommand command, uint16_t presetNumber, uint16_t sequenceNumber);
    void XloadCommand(XPellanorCPUCommand command);
    void XloadPresetNumber(uint16_t presetNumber);
    void XloadPayloadNubmer(uint16_t sequenceNumber);
    void XreadCommand(XPellanorCPUCommand& command, uint16_t& presetNumber, uint16_t& sequenceNumber) const;
    void XreadCommand(XPellanorCPUCommand& command) const;
    void XreadPresetNumber(uint16_t& presetNumber) const;
    void XreadPayloadNubmer(uint16_t& sequenceNumber) const;

    // Raw received frames: frame bytes and the frame's length field L.
    /** The command at offset 19; 0xFFFF (no command), logged, when L is 18 or less. */
    static XPellanorCPUCommand XgetCPUCommand(const uint8_t* frame, uint32_t L);
    /** The preset number at offset 21; 0, logged, when L is 20 or less. */
    static uint16_t XgetCPUPresetNumber(const uint8_t* frame, uint32_t L);
    /** The sequence number at offset 23; 0, logged, when L is 22 or less. */
    static uint16_t XgetCPUPayloadSequence(const uint8_t* frame, uint32_t L);

    /** The code that answers a request: the request's code with bit 0x8000 set, except the
        TCP test (answered 0x8001) and the PC data loads 0x8200, 0x8202 and 0x8204 (answered
        with their code plus one). */
    static XPellanorCPUCommand XgetReplyCommand(XPellanorCPUCommand request);

    /** The eight segmented transfers, in the order netlist, schematic, firmware, zip
        firmware, preset, mini panel, 3rd-party configuration, file. */
    static const XPellanorCPUTransferCodes C_transfers[8];

protected:
    XPellanorCPUPayload* xcpuPayload() const;
};

/** The header-only message: resets, runs, tests, recalls, begin and end of transfers, read
    requests, heartbeats, notifications and the generic reply. */
class XPellanorCPUCommandMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUCommandMessage();
};
