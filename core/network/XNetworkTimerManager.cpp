#include "network/XNetworkTimerManager.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"

#include <cmath>
#include <iostream>

XNetworkTimerManager* XNetworkTimerManager::C_Singleton = nullptr;
std::mutex XNetworkTimerManager::C_createLock;
std::atomic<bool> XNetworkTimerManager::C_timerExited { false };
std::atomic<bool> XNetworkTimerManager::C_externalTimeOut { false };

namespace
{
// Every pause and period of the tick is measured on the monotonic clock: setting the
// device's clock (the clock service does) must neither stall the tick nor fire a burst.
double monotonicMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Threads of the tick are asked to end and waited for; killing one could leave a lock of a
// listener held for good.
void stopWithoutKilling(juce::Thread& thread, int timeoutMs)
{
    thread.signalThreadShouldExit();
    thread.notify();
    (void) thread.waitForThreadToExit(timeoutMs);
}
} // namespace

/** Delivers the ticks: one call of timerCallback per interval, on the monotonic clock. */
class XNetworkTimerManager::TickThread : public juce::Thread
{
public:
    explicit TickThread(XNetworkTimerManager& owner) : juce::Thread("NetTick"), m_owner(owner) {}
    ~TickThread() override { stopWithoutKilling(*this, -1); }

    /** Starts the next period now (a tick delayed by a blocking listener is not repeated). */
    void xreschedule()
    {
        m_reschedule = true;
        notify();
    }

    void run() override
    {
        const double interval = m_owner.m_intervalMs;
        double next = monotonicMs() + interval;

        while (!threadShouldExit())
        {
            if (m_reschedule.exchange(false))
                next = monotonicMs() + interval;

            const double delay = next - monotonicMs();
            if (delay > 0)
            {
                wait(static_cast<int>(std::ceil(delay)));
                continue;
            }

            m_owner.timerCallback();

            next += interval;
            // A tick that came late is not made up by a burst of ticks.
            if (next <= monotonicMs())
                next = monotonicMs() + interval;
        }
    }

private:
    XNetworkTimerManager& m_owner;
    std::atomic<bool> m_reschedule { false };
};

XNetworkTimerManager* XNetworkTimerManager::XgetInstance()
{
    std::lock_guard<std::mutex> guard(C_createLock);
    if (C_timerExited)
        return nullptr;
    if (C_Singleton == nullptr)
        C_Singleton = new XNetworkTimerManager(!C_externalTimeOut, C_tickIntervalMs);
    return C_Singleton;
}

void XNetworkTimerManager::XclearInstance()
{
    XNetworkTimerManager* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(C_createLock);
        // Once cleared the tick is gone for the rest of the process: the objects that would
        // register with a new one are being taken down too. Set here, not by the watchdog's
        // end, so that it holds also where no watchdog runs (an external tick).
        C_timerExited = true;
        instance = C_Singleton;
        C_Singleton = nullptr;
    }
    if (instance == nullptr)
        return;
    // Stopped without the create lock: a listener of the last tick that asks for the instance
    // (to leave it, say) gets null instead of waiting for a stop that waits for it.
    instance->m_exiting = true;
    stopWithoutKilling(*instance, 2000);
    delete instance;
}

bool XNetworkTimerManager::XuseExternalTimeOut()
{
    std::lock_guard<std::mutex> guard(C_createLock);
    if (C_Singleton != nullptr)
        return C_Singleton->m_ownTick == false;
    C_externalTimeOut = true;
    return true;
}

XNetworkTimerManager::XNetworkTimerManager(bool ownTick, int intervalMs)
    : juce::Thread("XNetworkTimerThrad"), m_ownTick(ownTick), m_intervalMs(juce::jmax(1, intervalMs))
{
    if (!m_ownTick)
        return;
    m_tickThread = std::make_unique<TickThread>(*this);
    m_tickThread->startThread();
    startThread();
    m_watchdogCountdown = C_watchdogTicks * m_intervalMs;
}

XNetworkTimerManager::~XNetworkTimerManager()
{
    m_exiting = true;
    stopWithoutKilling(*this, -1);
    XstopTimer();
    // A tick under way on another thread (an external one) ends before the manager goes.
    const std::lock_guard<std::recursive_mutex> tick(m_tickLock);
}

void XNetworkTimerManager::XaddTimerListener(XNetworkTimerListener* listener)
{
    if (listener == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(m_lock);
    m_listeners.addIfNotAlreadyThere(listener);
}

void XNetworkTimerManager::XremoveTimerListener(XNetworkTimerListener* listener)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_listeners.removeFirstMatchingValue(listener);
    // A call under way on another thread is waited for: the caller may delete the listener
    // next. A call under way on this thread is the caller's own (it removes itself, or its
    // call deletes the listener's owner) and must not wait for itself.
    const auto self = std::this_thread::get_id();
    m_callEnded.wait(guard, [&] {
        for (const auto& call : m_runningCalls)
            if (call.listener == listener && call.thread != self)
                return false;
        return true;
    });
}

int XNetworkTimerManager::XgetNumberOfListeners() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_listeners.size();
}

void XNetworkTimerManager::XexternalTimeOut()
{
    xcallListeners();
}

void XNetworkTimerManager::timerCallback()
{
    m_watchdogCountdown = C_watchdogTicks * m_intervalMs;
    if (!m_exiting)
        xcallListeners();
}

void XNetworkTimerManager::xcallListeners()
{
    const std::lock_guard<std::recursive_mutex> tick(m_tickLock);
    const auto self = std::this_thread::get_id();

    juce::Array<XNetworkTimerListener*> listeners;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        listeners = m_listeners;
    }

    // In the order juce::ListenerList calls, last added first; one added meanwhile waits for
    // the next tick.
    for (int i = listeners.size(); --i >= 0;)
    {
        XNetworkTimerListener* listener = listeners.getUnchecked(i);
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (!m_listeners.contains(listener))
                continue; // removed during this tick
            m_runningCalls.push_back({ listener, self });
        }

        // Listeners must not throw; an exception is not caught here and leaves the tick. The
        // call is taken off the running calls on every way out, so that a removal of this
        // listener never waits for a call that has ended.
        struct CallEnd
        {
            XNetworkTimerManager& manager;
            XNetworkTimerListener* listener;
            std::thread::id thread;
            ~CallEnd()
            {
                {
                    const std::lock_guard<std::mutex> guard(manager.m_lock);
                    for (auto it = manager.m_runningCalls.end(); it != manager.m_runningCalls.begin();)
                        if ((--it)->listener == listener && it->thread == thread)
                        {
                            manager.m_runningCalls.erase(it);
                            break;
                        }
                }
                manager.m_callEnded.notify_all();
            }
        } callEnd { *this, listener, self };

        listener->XtimerCallback();
    }
}

void XNetworkTimerManager::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    m_exiting = false;

    while (!m_exiting && !threadShouldExit())
    {
        wait(m_intervalMs);
        if (m_exiting || threadShouldExit())
            break;

        m_watchdogCountdown -= m_intervalMs;
        if (m_watchdogCountdown < 0 && !m_exiting)
            XrestartTimer();
    }

    std::cout << "****  XNetworkTimerManager exited" << std::endl;
    m_exiting = true;
}

void XNetworkTimerManager::XrestartTimer()
{
    const char* text = "***** Detected failed timer, need to restart timer";
    XLogger::Xlog(XLOG_ERROR, text);
    std::cout << text << std::endl;

    m_watchdogCountdown = C_watchdogTicks * m_intervalMs;
    if (m_tickThread == nullptr)
        return;
    if (m_tickThread->isThreadRunning())
        m_tickThread->xreschedule();
    else
        m_tickThread->startThread();
}

void XNetworkTimerManager::XstopTimer()
{
    if (m_tickThread != nullptr)
        stopWithoutKilling(*m_tickThread, -1);
}
