#pragma once
// The hardware-subscription records: the DSP command of every model-table key that the DSP
// handler exchanges with a SHARC core at each poll cycle (signal and clip words, logic and
// control IO, preset triggers, MIPS overflow). A model-table row of handler type 3 carries the
// address of one record; at start-up the board logic registers the record's core and command
// words for the row's key.
//
// The records are compile-time constants: they are complete before any code runs, so neither
// the model tables, which hold only their addresses, nor anything else depends on the order in
// which the program's static objects are built. The board logic reaches them under its own
// name by deriving from DravikSubscriptionRecords (DravikPlatformLogic::input_signals is then
// the array below).
#include "board/XSharcInterfaceLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** One record: the core that serves the key and the two words of its 64-bit DSP command
    header (first word = bits 31 to 0, second word = bits 63 to 32). */
struct hw_subscription_struct
{
    /** 0 for the first SHARC core, 1 for the second. */
    int32_t core;
    uint32_t first_word;
    uint32_t second_word;

    /** The ring command of the record; the poll fills the value word. */
    comm_cmd_struct command() const
    {
        comm_cmd_struct cmd;
        cmd.word0 = first_word;
        cmd.word1 = second_word;
        cmd.value = 0;
        return cmd;
    }
};
static_assert(sizeof(hw_subscription_struct) == 12, "three 32-bit words");

namespace hw_subscription
{
/** The module of every hardware subscription. */
constexpr uint32_t C_ModuleId = 1023;

/** The header of module 1023, aux 0, the given channel and parameter, split into its two words
    as the SHARC command rings carry it: parameter ID bits 2-0 in bits 31-29 of the first word;
    write flag in bit 31, module in bits 30-21, channel in bits 20-13, aux in bits 12-5 and
    parameter ID bits 7-3 in bits 4-0 of the second. */
constexpr hw_subscription_struct make_record(int32_t core, uint32_t parameter, uint32_t channel, bool write)
{
    return hw_subscription_struct{core, (parameter & 7u) << 29,
                                  (write ? 0x80000000u : 0u) | (C_ModuleId << 21) | ((channel & 0xFFu) << 13) |
                                      (parameter >> 3)};
}

/** Records for channels 0 to N-1 of one family on one core. */
template <std::size_t N>
constexpr std::array<hw_subscription_struct, N> make_family(int32_t core, uint32_t parameter, bool write)
{
    std::array<hw_subscription_struct, N> records{};
    for (std::size_t i = 0; i < N; ++i)
        records[i] = make_record(core, parameter, uint32_t(i), write);
    return records;
}

// Parameter IDs of the families.
constexpr uint32_t C_InputSignals = 21;
constexpr uint32_t C_OutputSignals = 22;
constexpr uint32_t C_InputClip = 26;
constexpr uint32_t C_OutputClip = 27;
constexpr uint32_t C_LogicIn = 29;
constexpr uint32_t C_LogicOut = 30;
constexpr uint32_t C_PresetTrigger = 34;
constexpr uint32_t C_ControlIn = 35;
constexpr uint32_t C_ControlOut = 36;
constexpr uint32_t C_MipsOverflow = 37;
} // namespace hw_subscription

/** The ten record arrays. Element i is channel i (key number i + 1), except for the MIPS
    overflow, whose element i is core i. The inputs that the daemon
    feeds to the DSP (logic and control inputs) carry the write flag; every other family is
    read from the DSP. */
struct DravikSubscriptionRecords
{
    static constexpr std::array<hw_subscription_struct, 4> input_signals =
        hw_subscription::make_family<4>(0, hw_subscription::C_InputSignals, false);
    static constexpr std::array<hw_subscription_struct, 4> output_signals =
        hw_subscription::make_family<4>(1, hw_subscription::C_OutputSignals, false);
    static constexpr std::array<hw_subscription_struct, 4> input_clip =
        hw_subscription::make_family<4>(0, hw_subscription::C_InputClip, false);
    static constexpr std::array<hw_subscription_struct, 4> output_clip =
        hw_subscription::make_family<4>(1, hw_subscription::C_OutputClip, false);
    static constexpr std::array<hw_subscription_struct, 8> logic_in =
        hw_subscription::make_family<8>(0, hw_subscription::C_LogicIn, true);
    static constexpr std::array<hw_subscription_struct, 8> logic_out =
        hw_subscription::make_family<8>(1, hw_subscription::C_LogicOut, false);
    static constexpr std::array<hw_subscription_struct, 128> control_in =
        hw_subscription::make_family<128>(0, hw_subscription::C_ControlIn, true);
    static constexpr std::array<hw_subscription_struct, 128> control_out =
        hw_subscription::make_family<128>(1, hw_subscription::C_ControlOut, false);
    static constexpr std::array<hw_subscription_struct, 4> preset_trigger =
        hw_subscription::make_family<4>(1, hw_subscription::C_PresetTrigger, false);
    // Element i is core i's overflow. Both cores report it under the same command words
    // (channel 0); only the per-core answer maps keep the two apart.
    static constexpr std::array<hw_subscription_struct, 2> mips_overflow = {
        hw_subscription::make_record(0, hw_subscription::C_MipsOverflow, 0, false),
        hw_subscription::make_record(1, hw_subscription::C_MipsOverflow, 0, false)};
};

namespace hw_subscription
{
/** True when the address is an element of one of the ten record arrays: the only thing a
    DSP row's handler argument may name. */
bool is_record(const hw_subscription_struct* record);
} // namespace hw_subscription
