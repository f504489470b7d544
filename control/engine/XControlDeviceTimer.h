#pragma once
// The engine's 100 ms control timer on the message thread, with a watchdog thread that
// restarts it when no tick has come for three seconds (a message thread held up by a long
// load stops JUCE timers without telling anyone).
#include <juce_events/juce_events.h>

#include <atomic>

class XControlDeviceTimerListener
{
public:
    virtual ~XControlDeviceTimerListener() = default;
    virtual void XtimerCallback() = 0;
};

class XControlDeviceTimer : public juce::Timer, public juce::Thread
{
public:
    static constexpr int C_intervalMs = 100;
    static constexpr int C_countdownMs = 200;

    /** Made on first use: the timer started, the countdown set, the watchdog running. */
    static XControlDeviceTimer* XgetInstance();
    static void XclearInstance();

    /** The watchdog's cycle; one second on the board. Tests shorten it before the first
        XgetInstance. */
    static void XsetWatchdogCycleMs(int ms) { C_watchdogCycleMs = ms; }

    ~XControlDeviceTimer() override;

    void XaddTimerListener(XControlDeviceTimerListener* listener);
    void XremoveTimerListener(XControlDeviceTimerListener* listener);
    /** Logs the restart line and starts the timer anew. */
    void XrestartTimer();
    /** How often the watchdog has restarted the timer. */
    int XgetRestartCount() const { return m_restarts.load(); }

    void timerCallback() override;
    void run() override;

private:
    XControlDeviceTimer();

    static std::atomic<XControlDeviceTimer*> C_Singleton;
    static std::atomic<int> C_watchdogCycleMs;

    juce::CriticalSection m_listenerLock;
    juce::ListenerList<XControlDeviceTimerListener> m_listeners;
    std::atomic<bool> m_ended { true };
    std::atomic<int> m_countdown { C_countdownMs };
    std::atomic<int> m_restarts { 0 };
};
