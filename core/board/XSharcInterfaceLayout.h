#pragma once
// The shared-memory layout between the ARM core and the two SHARC cores, and the command
// numbers of the SHARC firmware that the daemon uses. These are the board firmware's values:
// the daemon and anything that stands in for the firmware take them from here, so that both
// sides of the rings agree on every offset and number.
#include <cstddef>
#include <cstdint>

/** One slot of a command or reply ring: three 32-bit words in this order. Word 0 and word 1
    together are the packed command, the value is the parameter's value (0 in a read). */
struct comm_cmd_struct
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t value = 0;
};
static_assert(sizeof(comm_cmd_struct) == 12, "a ring slot is three words");

namespace sharc
{
// ---- Physical memory map ("/dev/mem") -------------------------------------------------------
constexpr int C_CoreCount = 2;

/** Communication blocks in L2, one per core. */
constexpr uint64_t C_CommBlockPhys[C_CoreCount] = {0x200A0000u, 0x200A7000u};
constexpr size_t C_CommBlockLength = 24632;
/** The views of the L2 used for bulk bookkeeping; core 2's starts 0x1000 after its block. */
constexpr uint64_t C_BulkViewPhys[C_CoreCount] = {0x200A0000u, 0x200A8000u};
constexpr size_t C_BulkViewLength = 0x8000;
/** Offset of the bottom structure inside each bulk view. */
constexpr size_t C_BulkViewBottomOffset[C_CoreCount] = {0x6028, 0x5028};
/** L3 bulk regions: ARM to DSP (written by the ARM) and DSP to ARM (read by the ARM). */
constexpr uint64_t C_Arm2DspPhys[C_CoreCount] = {0xC6400000u, 0xC7400000u};
constexpr uint64_t C_Dsp2ArmPhys[C_CoreCount] = {0xC6000000u, 0xC7000000u};
constexpr size_t C_BulkRegionLength = 0x400000;
/** The highest address any mapping reaches; a stand-in memory file must be at least this long. */
constexpr uint64_t C_PhysEnd = 0xC7400000u + C_BulkRegionLength;

// ---- Communication block of one core --------------------------------------------------------
constexpr uint32_t C_RingSlots = 1024;
constexpr size_t C_CommandRingOffset = 0x0000;
constexpr size_t C_ReplyRingOffset = 0x3000;
constexpr size_t C_CommandReadIndexOffset = 0x6000;  // written by the DSP
constexpr size_t C_CommandWriteIndexOffset = 0x6004; // written by the ARM
constexpr size_t C_ReplyReadIndexOffset = 0x6008;    // written by the ARM
constexpr size_t C_ReplyWriteIndexOffset = 0x600C;   // written by the DSP
constexpr size_t C_BottomOffset = 0x6028;

// ---- DspComm_Bottom_Struct (offsets from its start) -----------------------------------------
constexpr size_t C_StatusWordOffset = 0x04;    // DSP: 0 until booted, then non-zero; 7 running
constexpr size_t C_ControlWordOffset = 0x08;   // ARM: run request, unmute, platform bits
constexpr size_t C_SamplingRateOffset = 0x0C;  // ARM: Hz
constexpr size_t C_Arm2DspMaskOffset = 0x10;   // ARM sets bits, DSP clears them
constexpr size_t C_Dsp2ArmMaskOffset = 0x14;   // DSP sets bits, ARM clears them
constexpr size_t C_Arm2DspNextOffset = 0x18;   // ARM's next send slot
constexpr size_t C_Dsp2ArmNextOffset = 0x24;   // ARM's next receive slot
constexpr size_t C_TxSlotBusyCountOffset = 0x38;
constexpr size_t C_TxAllBusyCountOffset = 0x3C;
constexpr size_t C_RxNotReadyCountOffset = 0x40;
constexpr size_t C_RxNoneReadyCountOffset = 0x44;
constexpr size_t C_BottomLength = 0x48;
static_assert(C_BottomOffset + C_BottomLength <= C_BulkViewLength, "bottom structure inside the view");

constexpr uint32_t C_StatusRunning = 7;
constexpr uint32_t C_ControlRunRequest = 1u << 29;
constexpr uint32_t C_ControlUnmute = 1u << 30;
constexpr uint32_t C_ControlPlatformMask = 0x3u;

// ---- Bulk slots -----------------------------------------------------------------------------
constexpr uint32_t C_BulkSlots = 32;
constexpr size_t C_BulkSlotBytes = 0x20000;
/** Longest packet in words: one whole slot. */
constexpr uint32_t C_BulkMaxWords = 0x8000;
/** Words of a packet before its first record, and of a record before its data. */
constexpr uint32_t C_BulkPacketHeaderWords = 2;
constexpr uint32_t C_BulkRecordHeaderWords = 7;
constexpr uint32_t C_BulkPacketTypeData = 1;
constexpr uint32_t C_BulkMaxPacketType = 2;

// ---- Packed command -------------------------------------------------------------------------
constexpr uint32_t C_WriteFlag = 0x80000000u;
/** Module that carries the daemon's own commands. */
constexpr int C_SystemModule = 1023;

/** Parameters of the system module. */
enum SystemParameter : int
{
    C_ParamNetlistLoad = 1,   // write: header with the word count, then the image words
    C_ParamIoLevel = 5,       // write: channel = IO channel
    C_ParamIoMute = 6,        // write: value = mute | time << 1
    C_ParamNetlistState = 7,  // read
    C_ParamPmdaUsage = 10,    // read
    C_ParamDmdaUsage = 11,    // read
    C_ParamExtMemUsage = 12,  // read
    C_ParamVersion = 14,      // read
    C_ParamIoRamp = 32,       // write: value 3
    C_ParamMemoryTest = 99,   // read
};

/** Answers of the netlist state query. */
constexpr uint32_t C_NetlistStateReset = 1;
constexpr uint32_t C_NetlistStateRunning = 2;

/** Parameters of the echo-canceller module (channel 255, aux 0). */
constexpr int C_AecParamReset = 8;
constexpr int C_AecParamResetTune = 49;
constexpr int C_AecParamTestData = 50;
constexpr int C_AecChannel = 255;

/** Word 1 in the upper half, word 0 in the lower half; the write flag is left clear. */
constexpr uint64_t packCommand(int module, int channel, int aux, int parameter)
{
    const uint32_t word1 = (static_cast<uint32_t>(module) & 0x7FFu) << 21
                           | (static_cast<uint32_t>(channel) & 0xFFu) << 13
                           | (static_cast<uint32_t>(aux) & 0xFFu) << 5
                           | (static_cast<uint32_t>(parameter) & 0xFFu) >> 3;
    const uint32_t word0 = (static_cast<uint32_t>(parameter) & 7u) << 29;
    return static_cast<uint64_t>(word1) << 32 | word0;
}
constexpr uint32_t word0Of(uint64_t packed) { return static_cast<uint32_t>(packed); }
constexpr uint32_t word1Of(uint64_t packed) { return static_cast<uint32_t>(packed >> 32); }
constexpr uint64_t keyOf(uint32_t word0, uint32_t word1) { return static_cast<uint64_t>(word1) << 32 | word0; }
constexpr int moduleOf(uint32_t word1) { return static_cast<int>((word1 >> 21) & 0x3FFu); }
constexpr int channelOf(uint32_t word1) { return static_cast<int>((word1 >> 13) & 0xFFu); }
constexpr int auxOf(uint32_t word1) { return static_cast<int>((word1 >> 5) & 0xFFu); }
constexpr int parameterOf(uint32_t word0, uint32_t word1)
{
    return static_cast<int>((word1 & 0x1Fu) << 3 | (word0 >> 29));
}

// ---- Access to the shared words -------------------------------------------------------------
// The other side reads and writes the same words at any time: every access is a single
// 32-bit load or store that the compiler may neither split, merge nor move across the slot
// copies. Acquire and release order is enough (no locked instruction is needed): the writer
// fills a slot before it publishes the index, the reader reads the index before the slot.
inline uint32_t loadShared(const void* base, size_t offset)
{
    auto* word = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(base) + offset);
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}
inline void storeShared(void* base, size_t offset, uint32_t value)
{
    auto* word = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(base) + offset);
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}
} // namespace sharc
