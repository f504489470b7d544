#pragma once
// The timer task "SerialIO" (every 47 ms) of the boards whose microcontroller firmware
// multiplexes the IO cards and the front panel into one serial stream. Each cycle it
//  - takes the microcontroller's receive stream apart: front-panel bytes go into the
//    front-panel link's byte queue, serial-card bytes (with their port) into the serial
//    bridge's queue;
//  - sends what waits in the serial-output keys to the serial cards, 57 bytes per cycle for
//    all cards together;
//  - and, while a netlist runs and subscriptions are on, mirrors the IO cards (USB audio
//    cards, logic and control inputs, logic outputs, relays, serial-card triggers), the
//    network GPIO tables and the preset triggers between the board and the data model (the
//    steps in IOCardSteps.cpp).
//
// The other boards run the logic-IO task (LogicIOTask.h); the board logic's serial_init picks
// one of the two.
#include "Dispatch/Queue.h"
#include "Dispatch/TimerEvent.h"
#include "Services/SerialBridge.h"
#include "Tasks/IOCardSteps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DravikPlatformLogic;
class XNetworkGPIOService;

/** Splits the microcontroller's receive stream into records: an optional sync marker
    "~oRvAnE&", a channel byte (0 front panel, 1 to 24 the serial card of slot channel - 1),
    a big-endian length of 0 to 4095 and that many data bytes. Wherever the last eight bytes
    equal the marker the parser starts afresh, so a stream that lost its place finds the next
    record. The state persists between feeds: a record may span any number of reads. */
class SerialStreamParser
{
public:
    using FrontPanelSink = std::function<void(std::uint8_t)>;
    using SerialSink = std::function<void(int port, std::uint8_t)>;

    /** Longest record the stream carries; a larger declared length is no record. */
    static constexpr int C_MaxRecordLength = 4095;

    SerialStreamParser(FrontPanelSink front_panel, SerialSink serial);

    void feed(const std::uint8_t* bytes, int count);

private:
    enum State : std::uint8_t
    {
        STATE_CHANNEL = 0,
        STATE_LENGTH_HIGH = 1,
        STATE_LENGTH_LOW = 2,
        STATE_DATA = 3
    };

    void take(std::uint8_t byte);

    FrontPanelSink to_front_panel;
    SerialSink to_serial;
    std::uint8_t state = STATE_CHANNEL;
    std::uint8_t channel = 0;
    std::uint8_t length_high = 0;
    std::uint8_t length_low = 0;
    int remaining = 0;
    std::array<char, 8> window{};
};

class DravikSerialIOTimerEvent : public ITimerEvent
{
public:
    static constexpr const char* C_TaskName = "SerialIO";
    static constexpr std::uint32_t C_IntervalMs = 47;
    /** Bytes sent to all serial cards together in one cycle. */
    static constexpr int C_SerialOutputBudget = 57;
    static constexpr int C_ReceiveBufferSize = 4096;
    static constexpr int C_MaxSlots = 24;
    /** HID-mute read-backs skipped after a HID-mute write from the network. */
    static constexpr int C_HidMuteHoldCycles = 10;

    /** The task as the timer-task manager builds it: the board logic is the one installed as
        the hardware handler's board. */
    DravikSerialIOTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, std::uint32_t interval_ms,
                             bool once);
    /** The task of a given board logic (the board logic's serial_init uses this). */
    DravikSerialIOTimerEvent(DravikPlatformLogic* logic, const orvane_linux::thread_arg& arg, const std::string& name,
                             std::uint32_t interval_ms, bool once);
    ~DravikSerialIOTimerEvent() override;

    /** Waits for each wake-up and runs one cycle; never returns. */
    void run() override;

    /** One cycle: the IO-card steps while a netlist runs and subscriptions are on, then the
        serial steps. */
    void cycle();

    // ---- Serial steps -----------------------------------------------------------------------
    /** One read of the receive stream, parsed into the two queues. */
    void read_serial();
    /** Sends waiting serial-output bytes, within the cycle's budget. */
    void write_serial();

    // ---- IO-card steps (IOCardSteps.cpp) ------------------------------------------------------
    void read_usb();
    void read_gpio();
    /** Visits a third of the slots, starting at the cursor, and leaves it at the next slot. */
    void write_gpio(unsigned& cursor);
    void rw_network_gpio();
    void do_preset_trigger();

    // ---- Where the bytes and messages go (the daemon's services unless changed) -----------
    void set_front_panel_queue(Queue<unsigned char, 1024>* queue) { front_panel_queue = queue; }
    void set_serial_queue(Queue<SerialMsg, 1024>* queue) { serial_queue = queue; }
    void set_network_gpio(XNetworkGPIOService* service) { network_gpio = service; }
    void set_group_sender(io_steps::GroupSender sender) { group_sender = std::move(sender); }

    /** The slot at which the next serial output starts. */
    int get_next_output_slot() const { return nLastSlot; }
    /** The slot cursor of write_gpio as the cycle keeps it. */
    unsigned get_gpio_cursor() const { return gpio_cursor; }

private:
    void queue_front_panel_byte(std::uint8_t byte);
    void queue_serial_byte(int port, std::uint8_t byte);
    int slot_count() const;

    DravikPlatformLogic* const logic;
    /** The board's card types at construction, slot 0 first. */
    const std::vector<int> slot_types;
    std::vector<std::uint8_t> receive_buffer;
    SerialStreamParser parser;
    int nLastSlot = 0;
    unsigned gpio_cursor = 0;

    // State of the IO-card steps.
    std::array<std::array<std::uint8_t, 2>, C_MaxSlots> last_version{};
    std::array<std::uint8_t, 128> logic_out_last{};
    std::array<std::uint32_t, 4> preset_trigger_last{};

    Queue<unsigned char, 1024>* front_panel_queue = nullptr;
    Queue<SerialMsg, 1024>* serial_queue = nullptr;
    XNetworkGPIOService* network_gpio = nullptr;
    io_steps::GroupSender group_sender;
};
