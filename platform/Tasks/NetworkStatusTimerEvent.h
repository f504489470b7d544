#pragma once
// The timer task "NetworkStatus": watches the link of "eth0" while the device takes its
// address by DHCP. When the link comes back after being down it binds the interface again by
// DHCP; every fifth pass it checks that the address in force is still the stored one and, when
// it is not (the server handed out another, or an address appeared after DHCP had failed),
// takes the interface's addresses into the data model and the own device identity.
//
// The network set-up registers the task after every DHCP set-up that restarts it (every
// 2000 ms) and removes it before; with a static configuration there is no such task.
#include "Dispatch/TimerEvent.h"

#include <atomic>
#include <cstdint>
#include <string>

class DravikPlatformLogic;

class DravikNetworkStatusTimerEvent : public ITimerEvent
{
public:
    enum LinkState : int
    {
        LINK_UNKNOWN = 0,
        LINK_UP = 1,
        LINK_DOWN = 2
    };

    /** Every fifth pass checks the address. */
    static constexpr uint32_t C_CheckEveryPasses = 5;

    /** The task of the board logic that the network set-up works with. */
    DravikNetworkStatusTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                                  bool once);
    ~DravikNetworkStatusTimerEvent() override;

    /** Waits for each wake-up and does its pass; never returns. */
    void run() override;

    /** The work of one wake-up. The first is a plain pass; each later one counts the pass
        first, and the fifth, tenth and so on also check the address. */
    void on_wake();

    /** Binds "eth0" by DHCP again, announcing the change of the own identity. Skipped while
        another network set-up runs: its stored configuration is not reset under it. */
    void dhcp_binding(int attempts);
    /** Takes the interface's current addresses into the data model and the own identity.
        Skipped while a network set-up runs: that set-up stores the addresses itself. */
    void dhcp_reacquire();

    int get_link_state() const { return link_state.load(); }

private:
    void pass(bool checking);

    DravikPlatformLogic* const logic;
    std::atomic<int> link_state{LINK_UNKNOWN};
    bool started = false;
    uint32_t pass_count = 1;
};
