#pragma once
// The timer task "LogicIO" (every 50 ms) of the boards whose IO cards are not served by the
// serial-IO task. While a netlist runs and subscriptions are on, each pass
//  - reads every control-input card (one read per card) into the logic-input words and the
//    control-in keys, from where the DSP handler writes them to the cores;
//  - every third pass writes the logic-output words to the output cards, one nibble of four
//    outputs per byte;
//  - on models with the network GPIO service mirrors its tables;
//  - fires the preset triggers whose bit rose and tells the device group the presets.
// Sixteen logic channels make one word; four-channel cards share a word, four to a word.
#include "Dispatch/TimerEvent.h"
#include "Tasks/IOCardSteps.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DravikPlatformLogic;
class XNetworkGPIOService;

class DravikLogicIOTimerEvent : public ITimerEvent
{
public:
    static constexpr const char* C_TaskName = "LogicIO";
    static constexpr std::uint32_t C_IntervalMs = 50;
    /** Output cards are written every this many passes. */
    static constexpr std::uint32_t C_OutputEveryPasses = 3;

    /** The task as the timer-task manager builds it: the board logic is the one installed as
        the hardware handler's board. */
    DravikLogicIOTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, std::uint32_t interval_ms,
                            bool once);
    /** The task of a given board logic (the board logic's serial_init uses this). */
    DravikLogicIOTimerEvent(DravikPlatformLogic* logic, const orvane_linux::thread_arg& arg, const std::string& name,
                            std::uint32_t interval_ms, bool once);
    ~DravikLogicIOTimerEvent() override;

    /** Waits for each wake-up and runs one pass; never returns. */
    void run() override;

    /** One pass; nothing (and no pass counted) unless a netlist runs and subscriptions are
        on. */
    void pass();

    void set_network_gpio(XNetworkGPIOService* service) { network_gpio = service; }
    void set_group_sender(io_steps::GroupSender sender) { group_sender = std::move(sender); }

    std::uint32_t get_pass_count() const { return pass_count; }

private:
    void io_cards();

    DravikPlatformLogic* const logic;
    /** The board's card types at construction, slot 0 first. */
    const std::vector<int> slot_types;
    std::uint32_t pass_count = 0;
    /** The preset-trigger words of the previous pass; kept while the task is paused, so an
        edge made meanwhile fires on the first pass after. */
    std::array<std::uint32_t, io_steps::C_PresetTriggerWords> preset_trigger_last{};
    XNetworkGPIOService* network_gpio = nullptr;
    io_steps::GroupSender group_sender;
};
