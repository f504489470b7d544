#pragma once
// The one network tick of a process. Every 1000 ms each registered XNetworkTimerListener is
// called, one after the other, on the tick thread: servers and client pools close idle
// connections on it, proxies count down their online state, the parameter proxies' registry
// deletes the proxies nobody uses.
//
// Listeners are called outside the manager's lock, as the class library's other listener lists
// call theirs: a listener may wait for another thread (the registry's clean-up waits for the
// message thread) while that thread joins or leaves the tick. A listener removed while a tick
// runs is not called by that tick afterwards, and XremoveTimerListener of a listener that is
// being called returns only once that call has ended, so that its owner may go right after it;
// called from the tick's own thread (a listener whose call deletes a listener's owner) it does
// not wait for itself.
//
// Two ways to drive it:
//  - its own tick: a tick thread paced by the monotonic clock, with a watchdog thread that
//    notices when ticks stop arriving (a listener that blocks) and restarts the schedule;
//  - an external tick: nothing is started and the owner calls XexternalTimeOut once per
//    period. The daemon drives the tick from its own timer task this way, and tests step it.
#include "network/XNetworkTimerListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class XNetworkTimerManager : public juce::Thread
{
public:
    /** The instance, created on first use: with its own tick unless XuseExternalTimeOut was
        called first. Null once the manager has been cleared: the tick is not made again in
        the same process. */
    static XNetworkTimerManager* XgetInstance();

    /** Stops and deletes the instance, after a tick under way has ended; XgetInstance answers
        null from then on (also to a listener of that tick). */
    static void XclearInstance();

    /** Asks for an externally driven tick. Only before the instance is made: false (and
        nothing changes) when it already exists. */
    static bool XuseExternalTimeOut();

    /** A manager of its own, not the process's instance. With ownTick it starts its tick
        and watchdog threads at once, paced by intervalMs; without, the owner drives it with
        XexternalTimeOut. The interval is 1000 ms for the process's instance. */
    XNetworkTimerManager(bool ownTick, int intervalMs = C_tickIntervalMs);
    ~XNetworkTimerManager() override;

    /** Called from the next tick on (not by a tick under way). */
    void XaddTimerListener(XNetworkTimerListener* listener);
    /** No call of the listener starts after this returns, and one under way on another thread
        has ended by then; on the thread of that call it returns at once. The caller must not
        hold anything the listener's call waits for. */
    void XremoveTimerListener(XNetworkTimerListener* listener);

    /** One tick driven by the owner: every listener is called, outside the lock. */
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

    /** Calls every listener, one after the other, without the lock. Listeners must not throw:
        an exception is not caught and ends the tick at that listener. Ticks from two threads
        are made one after the other. */
    void xcallListeners();

    /** A listener's call under way, and the thread making it. */
    struct RunningCall
    {
        XNetworkTimerListener* listener;
        std::thread::id thread;
    };

    /** Guards the listener list and the calls under way; never held while a listener runs. */
    mutable std::mutex m_lock;
    std::condition_variable m_callEnded;
    juce::Array<XNetworkTimerListener*> m_listeners;
    std::vector<RunningCall> m_runningCalls;
    /** Held for a whole tick, so that ticks do not overlap; no listener change waits for it. */
    std::recursive_mutex m_tickLock;
    std::atomic<bool> m_exiting { true };
    std::atomic<int> m_watchdogCountdown { 0 };
    const bool m_ownTick;
    const int m_intervalMs;
    std::unique_ptr<TickThread> m_tickThread;

    static XNetworkTimerManager* C_Singleton;
    /** Guards the creation and removal of the instance. Constant-initialised, so a server made
        by a static initialiser of another file finds it ready. */
    static std::mutex C_createLock;
    static std::atomic<bool> C_timerExited;
    static std::atomic<bool> C_externalTimeOut;

    JUCE_DECLARE_NON_COPYABLE(XNetworkTimerManager)
};
