#pragma once
// Values of the board microcontroller's firmware: its bus address, the frame limits, the
// command numbers and the patterns of its upgrade loader and serial stream.
//
// The firmware is not part of this code base; these numbers are what it understands. The
// daemon's link and board logic, the upgrade tool and the simulated microcontroller of the
// host board all take them from here, so the two sides of the bus can never disagree.
#include <cstddef>
#include <cstdint>

namespace dravik::micro
{
// ---- Bus -----------------------------------------------------------------------------------
constexpr const char* C_busDevice = "/dev/i2c-1";
constexpr std::uint8_t C_slaveAddress = 0x26;

// ---- Frame ---------------------------------------------------------------------------------
/** Every transaction starts with this header: CRC-16 of the next four bytes (high first),
    kind, target, command high, command low. */
constexpr int C_headerSize = 6;
constexpr std::uint8_t C_kindWrite = 'W';
constexpr std::uint8_t C_kindRead = 'R';
/** Bytes behind the header of one write, and bytes of one reply read. */
constexpr int C_maxPayload = 240;
constexpr int C_replySize = 240;
/** Data bytes of one command frame. */
constexpr int C_maxData = 231;
/** Frame bytes around n data bytes in a reply: delimiter, 3-byte length block, body code
    byte, CRC and command. A reply with n data bytes is n + 9 bytes long. */
constexpr int C_replyOverhead = 9;
/** Longest encoded reply stream that a link accepts (behind the leading zero): 230 data
    bytes. The firmware never sends more, and a longer stream would fill a 240-byte read to
    its last byte, leaving no closing zero to show that it ended there. */
constexpr int C_maxReplyStream = 238;

// ---- Command numbers (16-bit) ----------------------------------------------------------------
constexpr int C_cmdBufferSpace = 1;       // R: free room of the microcontroller's send buffer, 2 bytes
constexpr int C_cmdStatus = 2;            // R: status word; W: code high, code low, value
constexpr int C_cmdDanteMac = 6;          // R: primary and secondary MAC, 12 bytes
constexpr int C_cmdMute = 7;              // W: 1 muted, 0 unmuted
constexpr int C_cmdBoardQuery = 8;        // R: read at start, reply unused
constexpr int C_cmdSlotTypes = 10;        // R: one card-type byte per slot
constexpr int C_cmdHardwareId = 12;       // R: 2 bytes
constexpr int C_cmdPhantom = 13;          // W: channel, value
constexpr int C_cmdMicLevel = 14;         // W: channel, level
constexpr int C_cmdControlInputs = 15;    // R: control-input records
constexpr int C_cmdLogicOutputs = 16;     // W: slot, one nibble of outputs per byte
constexpr int C_cmdClearData = 17;        // W: empty
constexpr int C_cmdSetSamplingRate = 18;  // W: rate code
constexpr int C_cmdHostStarted = 20;      // W: empty, sent when a program takes over the board
constexpr int C_cmdVersion = 21;          // R on target 0, slot + 1 or the front panel: major, minor
constexpr int C_cmdLedBase = 22;          // W: LED n is command 22 + n, 1 byte
constexpr int C_ledCount = 3;             // signal, clip, network
constexpr int C_cmdFlashLed = 25;         // W: 1 byte
constexpr int C_cmdLedSink = 26;          // W: sink, value
constexpr int C_cmdGetClock = 27;         // R: seconds since the epoch, 4 bytes
constexpr int C_cmdSetClock = 28;         // W: 4 bytes
constexpr int C_cmdIpResetComplete = 32;  // W: empty
constexpr int C_cmdWatchdog = 34;         // W: 0 enable, 1 disable, 2 refresh
constexpr int C_cmdBoardReady = 52;       // R: 1 byte, 1 when the main board is up
constexpr int C_cmdModelRecord = 55;      // R: 97 bytes
constexpr int C_cmdBootVersion = 56;      // R: 2 bytes
constexpr int C_cmdSamplingRate = 57;     // R: 1 byte rate code
constexpr int C_cmdFrontPanelRead = 60;   // R: display message bytes
constexpr int C_cmdFrontPanelPoll = 61;   // W: 1 on, 0 off
constexpr int C_cmdFrontPanelData = 62;   // W: bytes for the display
constexpr int C_cmdFrontPanelStatus = 63; // W: status high, status low
constexpr int C_cmdGpioMode = 65;         // W: slot, mode
constexpr int C_cmdErrorLed = 66;         // W: 1 byte
constexpr int C_cmdAesMode = 68;          // W: slot, mode
constexpr int C_cmdSignalClip = 72;       // W: 16 bytes
constexpr int C_cmdAesFormat = 74;        // W: 7 bytes
constexpr int C_cmdRxData = 78;           // R: the bytes of the receive buffer ('N')
constexpr int C_cmdRxCount = 79;          // R: number of bytes in the receive buffer ('O')
constexpr int C_cmdSerialOutput = 81;     // W: port, bytes
constexpr int C_cmdBaudRate = 82;         // W: slot, rate high, rate low
constexpr int C_cmdRelayOutput = 83;      // W: slot, two channel states
constexpr int C_cmdUpgradeBegin = 85;     // W: begin pattern, boot ID; R: begin answer
constexpr int C_cmdUpgradePacket = 86;    // W: block, packet, 128 bytes; R: 5-byte acknowledgement
constexpr int C_cmdUpgradeBlockEnd = 87;  // W: front-panel flag, block; R: 4 or 12 bytes
constexpr int C_cmdUsbDeviceId = 88;      // W: slot, value
constexpr int C_cmdUsbMute0 = 89;         // R: one byte per USB card; W: slot, value
constexpr int C_cmdUsbVolume0 = 90;       // R: 4 bytes per USB card; W: slot, 4 bytes
constexpr int C_cmdUsbVersions = 91;      // R: major, minor per USB card
constexpr int C_cmdUsbSpeakerBypass = 92; // W: slot, value
constexpr int C_cmdUsbMute1 = 93;         // R, W as 89 for selector 1
constexpr int C_cmdUsbVolume1 = 94;       // R, W as 90 for selector 1
constexpr int C_cmdSetSerialNumber = 95;  // W: 24 bytes
constexpr int C_cmdSerialNumber = 96;     // R: up to 24 bytes
constexpr int C_cmdFanSpeed = 97;         // W: 1 byte
constexpr int C_cmdUsbHidMute = 101;      // R: one byte per USB card; W: slot, value
constexpr int C_cmdUsbHidHook = 102;      // R: one byte per USB card
constexpr int C_cmdUsbEnable = 105;       // W: slot, value
constexpr int C_cmdUsbName = 108;         // W: slot, 32 bytes of NUL-terminated name
constexpr int C_cmdUsbIdList = 109;       // W: slot, 4, list code
constexpr int C_cmdFpgaType = 110;        // R: 1 byte
constexpr int C_cmdBootStamps = 0xFFF1;   // R: 28 bytes of start time stamps

// ---- Status word bits ---------------------------------------------------------------------
constexpr std::uint16_t C_statusIpResetRequest = 0x0040;
constexpr std::uint16_t C_statusSamplingRateMismatch = 0x0100;

// ---- Watchdog values of C_cmdWatchdog ---------------------------------------------------------
constexpr std::uint8_t C_watchdogEnable = 0;
constexpr std::uint8_t C_watchdogDisable = 1;
constexpr std::uint8_t C_watchdogRefresh = 2;

// ---- GPIO modes of C_cmdGpioMode ------------------------------------------------------------
constexpr std::uint8_t C_gpioModePlain = 0;
constexpr std::uint8_t C_gpioModeInputs = 1;
constexpr std::uint8_t C_gpioModeOutputs = 2;

// ---- Receive stream (C_cmdRxCount / C_cmdRxData) ----------------------------------------------
/** Records of the receive stream: channel, length high, length low, data. Wherever these
    eight bytes appear the reader starts a new record. */
constexpr char C_streamSyncMarker[] = "~oRvAnE&";
constexpr int C_streamSyncMarkerLength = 8;
constexpr std::uint8_t C_streamChannelFrontPanel = 0; // 1..24: serial card of slot channel - 1
constexpr std::uint8_t C_streamMaxChannel = 24;

// ---- Upgrade loader -------------------------------------------------------------------------
constexpr std::uint8_t C_beginPatternMainBoard[4] = {0x4D, 0x42, 0x55, 0x50};  // "MBUP"
constexpr std::uint8_t C_beginPatternFrontPanel[4] = {0x46, 0x50, 0x55, 0x50}; // "FPUP"
constexpr std::uint8_t C_beginPatternIoCards[4] = {0x49, 0x4F, 0x55, 0x50};    // "IOUP"
/** First three data bytes of the answer to C_cmdUpgradeBegin when the loader is ready. */
constexpr std::uint8_t C_beginAnswer[3] = {0x52, 0x44, 0x59}; // "RDY"
/** Raw 4-byte answer of the main board's loader to a block it has written. */
constexpr std::uint8_t C_mainBoardBlockAck[4] = {0x41, 0x43, 0x4B, 0x21}; // "ACK!"
/** Block-end result words; the loader may use bits 3 to 7 for its own counters, so they are
    compared with those bits cleared. */
constexpr std::uint32_t C_blockResultMask = ~std::uint32_t(0xF8);
constexpr std::uint32_t C_blockResultOk = 0x00000001;
constexpr std::uint32_t C_blockResultWriteError = 0x00000002;
constexpr std::uint32_t C_blockResultChecksumError = 0x00000004;
constexpr std::uint32_t C_blockResultBusError = 0x00000100;
/** Boot IDs that name the front panel; any other boot ID of a front-panel/IO file names IO cards. */
constexpr std::uint16_t C_frontPanelBootIds[3] = {0x6022, 0x6220, 0x6221};
/** Firmware image: 128 blocks of 4096 data bytes and 2 trailing bytes. */
constexpr int C_firmwareBlocks = 128;
constexpr int C_firmwareBlockData = 4096;
constexpr int C_firmwareBlockSize = 4098;
/** Front-panel and IO blocks travel as 33 packets of 128 bytes (the last carries the two
    trailing bytes); the main board takes its blocks as raw writes of 128 bytes. */
constexpr int C_upgradePacketData = 128;
constexpr int C_upgradePacketsPerBlock = 33;
constexpr int C_upgradePacketAckSize = 5;
} // namespace dravik::micro
