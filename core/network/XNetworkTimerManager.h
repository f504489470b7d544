#pragma once
// The one network tick of a process. Every 1000 ms each registered XNetworkTimerListener is
// called, one after the other, on the tick thread and under the manager's lock: servers and
// client pools close idle connections on it, proxies count down their online state.
//
// Two ways to drive it:
//  - its own tick: a tick thread paced by the monotonic clock, with a watchdog thread that
//    notices when ticks stop arriving (a listener that blocks) and restarts the schedule;
//  - an external tick: nothing is started and the owner calls XexternalTimeOut once per
//    period. The daemon drives the tick from its own timer task this way, and tests step it.
#include "network/XConcurrentListenerList.h"
#include "network/XNetworkTimerListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class XNetworkTimerManager : public juce::Thread
{
public:
    /** The instance, created on first use: with its own tick unless XuseExternalTimeOut was
        called first. Null once the manager has been cleared: the tick is not made again in
        the same process. */
    static XNetworkTimerManager* XgetInstance();

    /** Stops and deletes the instance; XgetInstance answers null from then on. */
    static void XclearInstance();

    /** Asks for an externally driven tick. Only before the instance is made: false (and
        nothing changes) when it already exists. */
    static bool XuseExternalTimeOut();

    /** A manager of its own, not the process's instance. With ownTick it starts its tick
        and watchdog threads at once, paced by intervalMs; without, the owner drives it with
        XexternalTimeOut. The interval is 1000 ms for the process's instance. */
    XNetworkTimerManager(bool ownTick, int intervalMs = C_tickIntervalMs);
    ~XNetworkTimerManager() override;

    void XaddTimerListener(XNetworkTimerListener* listener);
    void XremoveTimerListener(XNetworkTimerListener* listener);

    /** One tick driven by the owner: every listener is called under the lock. */
    void XexternalTimeOut();

    /** One tick of the manager's own tick thread. Rearms the watchdog; calls the listeners
        unless the manager is not (or no longer) running. */
    void timerCallback();

    /** The watchdog thread. */
    void run() override;

    /** Puts the tick back on schedule after the watchdog saw no tick for five wake-ups
        (logged). A tick thread that has ended is started again; a running one is never
        killed, since it may be inside a listener holding that listener's locks. */
    void XrestartTimer();

    /** Stops the tick and watchdog threads (waiting, never killing). */
    void XstopTimer();

    int XgetNumberOfListeners() const;

    static constexpr int C_tickIntervalMs = 1000;
    /** Each tick rearms the watchdog with this many intervals; it counts one down per wake-up
        and restarts the tick when the count passes zero (the fifth wake-up without a tick). */
    static constexpr int C_watchdogTicks = 4;

private:
    class TickThread;

    /** Calls every listener; one that throws is logged and the others still run. */
    void xcallListeners();

    juce::CriticalSection m_lock;
    XConcurrentListenerList<XNetworkTimerListener> m_listeners;
    std::atomic<bool> m_exiting { true };
    std::atomic<int> m_watchdogCountdown { 0 };
    const bool m_ownTick;
    const int m_intervalMs;
    std::unique_ptr<TickThread> m_tickThread;

    static XNetworkTimerManager* C_Singleton;
    static std::atomic<bool> C_timerExited;
    static std::atomic<bool> C_externalTimeOut;

    JUCE_DECLARE_NON_COPYABLE(XNetworkTimerManager)
};
