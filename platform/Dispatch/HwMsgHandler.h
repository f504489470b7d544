#pragma once
// The handler thread of the hardware keys (handler type 2): the parameters of the analog and
// IO module "DVKANLG0" (phantom power, microphone level, LED sinks, serial data of the IO
// cards, USB audio ports) and of the CPU module "DVKCPU_0" (the current preset). For every
// key the netlist initialisation records which command class serves it; each request gets a
// fresh command object of that class, which stores the value and applies it to the board
// through the board logic's microcontroller setters.
#include "DataModel/TargetString.h"
#include "Dispatch/MsgHandler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

/** One hardware command; a fresh object serves one request. */
class IHwMsg
{
public:
    virtual ~IHwMsg() = 0;
    /** Serves one request, whatever its command. A read ("Get", "GetStr", "Download") puts
        into the message what the class answers for it, or leaves the message as it came, and
        changes nothing, on the board least of all. */
    virtual void process(std::unique_ptr<Msg>& msg) = 0;
};

inline IHwMsg::~IHwMsg() = default;

/** Keys of module "DVKANLG0". */
class Analog0HwMsg : public IHwMsg
{
public:
    /** "Set"/"SetStr" store and apply the value; "Get" answers the stored value; "GetStr"
        answers the serial data keys in their own form (input and output as hexadecimal text,
        compare and trigger strings as their bytes) and leaves any other key's message as it
        came; other commands do nothing. */
    void process(std::unique_ptr<Msg>& msg) override;
};

/** Keys of module "DVKCPU_0": the current preset. "Set" stores it and leaves a recall
    pending; "Get" answers the stored value; other commands do nothing. */
class Cpu0HwMsg : public IHwMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** Serves no key; only says that it ran. */
class System0HwMsg : public IHwMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** The microcontroller setters of the board logic that the hardware commands use. The board
    logic implements them (with its slot guards) and is installed with
    HwMsgHandler::set_board_logic; the results are not used here. */
class IHwBoardLogic
{
public:
    virtual ~IHwBoardLogic() = default;
    virtual bool set_phantom(int channel, std::uint8_t value) = 0;
    virtual bool set_miclevel(int channel, int level) = 0;
    virtual bool set_ledsink(int sink, std::uint8_t value) = 0;
    virtual bool set_usb_enable(int slot, int value) = 0;
    virtual bool set_usb_volume(int slot, int selector, int volume) = 0;
    virtual bool set_usb_mute(int slot, int selector, std::uint8_t value) = 0;
    virtual bool set_usb_dev_id(int slot, int value) = 0;
    virtual bool set_usb_spkr_bypass(int slot, std::uint8_t value) = 0;
    virtual bool set_usb_hid_mute(int slot, std::uint8_t value, int debounce) = 0;
    virtual bool set_usb_name(int slot, const std::string& key, const std::string& name) = 0;
    virtual bool set_usb_id_list(int slot, int kind) = 0;
};

class HwMsgHandler : public MsgHandler
{
public:
    /** Makes a new command object; the factories are the instances of make<T>. */
    using Factory = IHwMsg* (*)();

    /** The one handler, created on the first call (during the single-threaded start-up): a
        thread "CPU" on core 0, SCHED_RR priority 17, 16 KiB stack, with an empty target map.
        Its thread is started by the daemon's start-up. */
    static HwMsgHandler* GetInstance();
    /** Deletes the daemon's handler (its thread, when it runs, stopped first): the next
        GetInstance() makes a new one. The daemon never does; a test does, so that the next
        test meets the handler a new run of the daemon would. Nothing may use the handler
        meanwhile. */
    static void ClearInstance();
    ~HwMsgHandler() override;

    /** The thread body: batches of requests, one after the other. */
    void run() override;

    /** Empties the target map (before a netlist load and when the user data are cleared). */
    void clear_handlers();
    /** Records the command class that serves a key (the netlist initialisation). */
    void set_handler(const std::string& key, Factory factory);
    bool is_valid(const std::string& key);

    template <typename T>
    static IHwMsg* make()
    {
        return new T();
    }

    /** The board logic the commands apply values with; null until the board logic is
        installed (values are then stored but reach no hardware). Not owned. */
    static void set_board_logic(IHwBoardLogic* logic);
    static IHwBoardLogic* get_board_logic();
    /** Told the preset number when the current-preset key is set: the network front end
        marks the recall as pending and carries it out when it next answers a "Set". */
    static void set_preset_recall_listener(std::function<void(int)> listener);
    static void notify_preset_recall(int preset);

    /** Ends the thread's loop after its current batch and waits for it (the daemon never
        does; tests do, so that nothing runs while the process winds down). */
    void stop_thread();

    /** How long the thread waits for a request: without limit, since it has nothing to do
        between requests and a stop wakes it. */
    static constexpr int C_QueueWaitMs = -1;

protected:
    HwMsgHandler();
    /** Waits up to waitMs for requests, then serves the batch queued at that moment. */
    void run_cycle(int waitMs);

private:
    std::mutex target_mutex;
    std::unordered_map<std::string, Factory> target_map;
    std::atomic<bool> stopping {false};
};

/** The fields of a target key as the hardware commands need them: the board logic's one
    reading of target keys. */
using HwTargetInfo = TargetInfo;
inline HwTargetInfo hw_target_info(const std::string& target)
{
    return get_target_info(target);
}
