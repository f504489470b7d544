#pragma once
// The handler thread of the controller keys (handler type 4, kind "CTL": the parameters of the
// control engine's logic blocks) and the daemon's only user of the control channel:
// - once the engine has passed a check, a write request is stored in the data model and
//   forwarded to the engine as a value write, and a "GetStr" is answered from the data model;
//   every other request, and every request before that check, is answered unchanged;
// - the engine's value reports are taken from ring B into the data model, whose listeners
//   pass them on to network clients;
// - it sends the internal commands restart, shutdown and run, and checks that the engine
//   answers;
// - it keeps the static subscriptions of controller keys for the network service.
#include "Dispatch/MsgHandler.h"
#include "Links/CtlInterface2.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CtlMsgHandler : public MsgHandler, public CtlInterface2
{
public:
    /** The one handler, created on the first call (during the single-threaded start-up):
        creating it creates "/ctl_shm" and starts the control engine. Its thread is started by
        the daemon's start-up. */
    static CtlMsgHandler* GetInstance();
    /** Deletes the daemon's handler (its thread, when it runs, stopped first, and its channel with
        it): the next GetInstance() makes a new one. The daemon never does; a test does, so that the
        next test meets the handler a new run of the daemon would. Nothing may use the handler
        meanwhile. */
    static void ClearInstance();
    ~CtlMsgHandler() override;

    /** The thread body: one cycle after the other (wait up to 250 ms for a request, then
        requests, or else the engine's reports). */
    void run() override;

    /** Sends restart (true) or shutdown (false), waiting a bounded time for room in ring A. */
    void load_config(bool reload);
    /** Sends run once the engine has passed a check; otherwise nothing. */
    void run_controller();
    /** Sends the check command and polls ring B for the engine's reply (about 7.5 s at most);
        true when it answered "2". */
    bool check_state();
    /** Clears the controller configuration (static subscriptions, key maps, the netlist's
        keys) and, unless at power-on, sends restart or shutdown as "/Dev/Controller/Enable"
        says. */
    void init_config(bool power_on);
    /** True once a check succeeded; it stays true for the life of the daemon. */
    bool is_config_ok() const { return config_ok.load(); }

    void enable_subscription() { subscription_enable.store(true); }
    void disable_subscription() { subscription_enable.store(false); }
    bool is_subscription_enable() const { return subscription_enable.load(); }
    /** Returns once the thread has finished the cycle it is in. */
    void wait_for_idle();

    void add_static_subscription(const std::string& key);
    void clear_subscriptions();
    std::unordered_map<std::string, std::string> get_static_map();

    /** Ends the thread's loop after its current cycle and waits for it (the daemon never does;
        tests do, so that nothing runs while the process winds down). */
    void stop_thread();

    /** How long the thread waits for a request in one cycle. */
    static constexpr int C_QueueWaitMs = 250;
    /** Polls of check_state, 1 ms apart. */
    static constexpr int C_CheckPolls = 7501;
    /** Key that says whether the controller runs. */
    static constexpr const char* C_EnableKey = "/Dev/Controller/Enable";

protected:
    CtlMsgHandler();
    /** One cycle of the thread: wait up to waitMs for a request, then work under the idle
        mutex. */
    void run_cycle(int waitMs);

private:
    void xexecute(std::unique_ptr<Msg>& msg);
    void xforward_reports();
    /** Sends one internal command with the channel's mutex held. */
    bool xsend_internal(int command, bool write, bool wait);

    std::atomic<bool> subscription_enable{false};
    std::atomic<bool> config_ok{false};
    std::atomic<bool> stopping{false};
    /** Held by the thread for each cycle; lock order: idle mutex, then the channel's mutex. */
    std::mutex idle_mutex;
    std::mutex static_mutex;
    std::unordered_map<std::string, std::string> static_map;
};
