/*
 * Calls the registered listeners on a shared timer tick while a watchdog thread checks that ticks
 * still come. The two meet in the countdown: a tick refills it, a watchdog cycle drains it, and
 * falling below zero restarts the timer. The ended flag, set when the instance is cleared, holds
 * back both listener calls and restarts.
 */
#include "engine/XControlDeviceTimer.h"

#include "foundation/XLogger.h"

std::atomic<XControlDeviceTimer*> XControlDeviceTimer::C_Singleton { nullptr };
std::atomic<int> XControlDeviceTimer::C_watchdogCycleMs { 1000 };

XControlDeviceTimer::XControlDeviceTimer() : juce::Thread("XControlDeviceTimerThrad") {}

XControlDeviceTimer::~XControlDeviceTimer()
{
    stopTimer();
}

XControlDeviceTimer* XControlDeviceTimer::XgetInstance()
{
    if (auto* timer = C_Singleton.load())
        return timer;
    auto* timer = new XControlDeviceTimer();
    C_Singleton = timer;
    timer->startTimer(C_intervalMs);
    timer->m_countdown = C_countdownMs;
    timer->startThread();
    return timer;
}

void XControlDeviceTimer::XclearInstance()
{
    XControlDeviceTimer* timer = C_Singleton.load();
    if (timer == nullptr)
        return;
    timer->m_ended = true;
    timer->stopThread(2000);
    delete timer;
    C_Singleton = nullptr;
}

void XControlDeviceTimer::XaddTimerListener(XControlDeviceTimerListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.add(listener);
}

void XControlDeviceTimer::XremoveTimerListener(XControlDeviceTimerListener* listener)
{
    // A tick holds this lock while it calls the listeners, so a removal from another thread waits
    // until a running tick is done.
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.remove(listener);
}

void XControlDeviceTimer::XrestartTimer()
{
    XLogger::Xlog(XLOG_ERROR, "******* Detected failed controller timer, need to restart timer");
    stopTimer();
    startTimer(C_intervalMs);
    m_countdown = C_countdownMs;
    ++m_restarts;
}

void XControlDeviceTimer::timerCallback()
{
    const juce::ScopedLock lock(m_listenerLock);
    m_countdown = C_countdownMs;
    if (!m_ended)
        m_listeners.call([](XControlDeviceTimerListener& l) { l.XtimerCallback(); });
}

void XControlDeviceTimer::run()
{
    m_ended = false;
    int cycles = 0;
    while (!m_ended && !threadShouldExit())
    {
        wait(C_watchdogCycleMs.load());
        // Logs first in the twelfth cycle, then in every eleventh, since the reset count is raised
        // again in the same cycle.
        if (cycles > 10)
        {
            cycles = 0;
            XLogger::Xlog(XLOG_ERROR, "  >>***>>> XControlDeviceTimer checking thread alive. Monitor timeer "
                                          + juce::String(m_countdown.load()));
        }
        ++cycles;
        // From 200, cycles without a tick leave 100, 0 and -100, so the third one restarts the
        // timer.
        m_countdown -= 100;
        if (m_countdown < 0 && !m_ended)
            XrestartTimer();
    }
    stopTimer();
    XLogger::Xlog(XLOG_ERROR, "************  XControlDeviceTimer exited");
    m_ended = true;
}
