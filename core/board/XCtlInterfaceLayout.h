#pragma once
// What the daemon and the control engine agree on about the control channel "/ctl_shm":
// the segment layout, the two command words and the internal commands. Both ends (and the
// test peers that stand in for the engine) take these values from here, so that they cannot
// drift apart. Header only, without dependencies.
#include <cstdint>

namespace ctl_channel
{
/** Name of the shared-memory segment; the daemon creates it, the engine only opens it. */
constexpr const char* C_ShmName = "/ctl_shm";
/** The engine writes its process number here at start; relative to the working folder. */
constexpr const char* C_EnginePidFile = "./tmp/DravikControlDevice.pid";
/** The engine's executable, relative to the working folder. */
constexpr const char* C_EngineExecutable = "./DravikControlDevice";
/** The board's own fixed command line that starts the engine in the background. */
constexpr const char* C_EngineStartCommand = "nice -n 3 ./DravikControlDevice &";
/** The program name as the kernel keeps it (process names are cut to 15 characters). */
constexpr const char* C_EngineProcessName = "DravikControlDevice";

// Byte rings of length-prefixed messages.
constexpr uint32_t C_RingSize = 0x100000;
constexpr uint32_t C_RingMask = C_RingSize - 1;
constexpr uint32_t C_RingAOffset = 0x000000;      // daemon → engine
constexpr uint32_t C_RingBOffset = 0x100000;      // engine → daemon
constexpr uint32_t C_RingAReadIndex = 0x200000;   // written by the engine
constexpr uint32_t C_RingAWriteIndex = 0x200004;  // written by the daemon
constexpr uint32_t C_RingBReadIndex = 0x200008;   // written by the daemon
constexpr uint32_t C_RingBWriteIndex = 0x20000C;  // written by the engine
constexpr uint32_t C_SegmentSize = 0x200010;
/** Length field in front of every message (big-endian, counts the bytes behind it). */
constexpr uint32_t C_LengthFieldSize = 4;
/** Word 0 and word 1 (big-endian) at the start of every message. */
constexpr uint32_t C_HeaderSize = 8;

// The first-generation channel: rings of fixed-size records.
constexpr uint32_t C_RecordSlots = 1024;
constexpr uint32_t C_RecordValueSize = 1024;
constexpr uint32_t C_RecordSize = 8 + C_RecordValueSize;
constexpr uint32_t C_RecordRingAOffset = 0;
constexpr uint32_t C_RecordRingBOffset = C_RecordSlots * C_RecordSize;  // 0x102000
constexpr uint32_t C_RecordRingAReadIndex = 0x204000;
constexpr uint32_t C_RecordRingAWriteIndex = 0x204004;
constexpr uint32_t C_RecordRingBReadIndex = 0x204008;
constexpr uint32_t C_RecordRingBWriteIndex = 0x20400C;
constexpr uint32_t C_RecordSegmentSize = 0x204010;
static_assert(C_RecordRingBOffset == 0x102000, "first-generation ring B offset");
static_assert(C_RecordRingBOffset + C_RecordSlots * C_RecordSize == C_RecordRingAReadIndex, "record rings end");

// Command words. Word 1: write flag (31), module perm ID (30-21), channel (20-13), aux (12-5),
// param bits 7-3 (4-0). Word 0: param bits 2-0 (31-29), zero below.
constexpr uint32_t C_WriteFlag = 0x80000000u;
constexpr int C_MaxPermId = 1023;
constexpr int C_MaxByteField = 255;
/** Module perm ID of the internal commands. */
constexpr int C_InternalPermId = 1023;
constexpr int C_CmdRestart = 1;
constexpr int C_CmdShutdown = 2;
constexpr int C_CmdRun = 3;
constexpr int C_CmdCheck = 7;
/** Text of the engine's answer to the check command (no NUL behind it). */
constexpr char C_CheckReplyText = '2';

constexpr uint32_t word1_of(int permId, int channel, int aux, int param, bool write)
{
    return (write ? C_WriteFlag : 0u) | ((static_cast<uint32_t>(permId) & 0x3FFu) << 21)
           | ((static_cast<uint32_t>(channel) & 0xFFu) << 13) | ((static_cast<uint32_t>(aux) & 0xFFu) << 5)
           | ((static_cast<uint32_t>(param) & 0xFFu) >> 3);
}

constexpr uint32_t word0_of(int param)
{
    return (static_cast<uint32_t>(param) & 0x7u) << 29;
}

constexpr int perm_id_of(uint32_t word1) { return static_cast<int>((word1 >> 21) & 0x3FFu); }
constexpr int channel_of(uint32_t word1) { return static_cast<int>((word1 >> 13) & 0xFFu); }
constexpr int aux_of(uint32_t word1) { return static_cast<int>((word1 >> 5) & 0xFFu); }
constexpr int param_of(uint32_t word0, uint32_t word1)
{
    return static_cast<int>(((word1 & 0x1Fu) << 3) | (word0 >> 29));
}
constexpr bool is_write(uint32_t word1) { return (word1 & C_WriteFlag) != 0; }

static_assert(word1_of(C_InternalPermId, 0, 0, C_CmdRestart, true) == 0xFFE00000u, "restart word 1");
static_assert(word0_of(C_CmdRestart) == 0x20000000u, "restart word 0");
static_assert(word1_of(C_InternalPermId, 0, 0, C_CmdCheck, false) == 0x7FE00000u, "check word 1");
static_assert(word0_of(C_CmdCheck) == 0xE0000000u, "check word 0");
static_assert(word1_of(5, 2, 0, 9, false) == 0x00A04001u && word0_of(9) == 0x20000000u, "value word layout");
} // namespace ctl_channel
