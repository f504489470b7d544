#include "network/XNetworkThreadCleanupManager.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"

#include <mutex>

XNetworkThreadCleanupManager* XNetworkThreadCleanupManager::C_Singleton = nullptr;

namespace
{
std::mutex& createLock()
{
    static std::mutex lock;
    return lock;
}

/** Asks the thread to end and waits (monotonic) at most timeoutMs; never kills it. */
bool stopThreadGently(juce::Thread& thread, int timeoutMs)
{
    thread.signalThreadShouldExit();
    thread.notify();
    return thread.waitForThreadToExit(timeoutMs);
}
} // namespace

XNetworkThreadCleanupManager* XNetworkThreadCleanupManager::XgetInstance()
{
    std::lock_guard<std::mutex> guard(createLock());
    if (C_Singleton == nullptr)
        C_Singleton = new XNetworkThreadCleanupManager(C_stopTimeoutMs);
    return C_Singleton;
}

void XNetworkThreadCleanupManager::XclearInstance()
{
    std::lock_guard<std::mutex> guard(createLock());
    delete C_Singleton;
    C_Singleton = nullptr;
}

XNetworkThreadCleanupManager::XNetworkThreadCleanupManager(int stopTimeoutMs)
    : juce::Thread("XNetworkCleanupThrad"), m_stopTimeoutMs(stopTimeoutMs)
{
    startThread();
}

XNetworkThreadCleanupManager::~XNetworkThreadCleanupManager()
{
    // The clean-up thread waits at most the stop time for one thread before it looks at its
    // exit request again; wait for it without a bound rather than kill it mid-delete.
    stopThreadGently(*this, -1);
    xdrainQueue();
}

void XNetworkThreadCleanupManager::XaddThreadToCleanup(juce::Thread* thread)
{
    if (thread == nullptr)
        return;
    {
        const juce::ScopedLock lock(m_lock);
        m_queue.add(thread);
    }
    notify();
}

int XNetworkThreadCleanupManager::XgetNumberOfQueuedThreads() const
{
    const juce::ScopedLock lock(m_lock);
    return m_queue.size();
}

void XNetworkThreadCleanupManager::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    while (!threadShouldExit())
    {
        juce::Thread* thread = nullptr;
        {
            const juce::ScopedLock lock(m_lock);
            if (!m_queue.isEmpty())
                thread = m_queue.removeAndReturn(0);
        }

        if (thread == nullptr)
        {
            wait(1000);
            continue;
        }

        const double start = juce::Time::getMillisecondCounterHiRes();
        const bool ended = stopThreadGently(*thread, m_stopTimeoutMs);
        const auto elapsed = static_cast<juce::int64>(juce::Time::getMillisecondCounterHiRes() - start);

        if (!ended)
        {
            XLogger::Xlog(XLOG_ERROR, "XNetworkThreadCleanupManager::run: **** Thread did not stop within "
                                          + juce::String(m_stopTimeoutMs) + "ms, kept for a later try : "
                                          + thread->getThreadName());
            const juce::ScopedLock lock(m_lock);
            m_queue.add(thread);
            continue;
        }

        if (elapsed > C_slowStopMs)
            XLogger::Xlog(XLOG_ERROR, "XNetworkThreadCleanupManager::run: **** Thread stopped using more than 200ms : "
                                          + juce::String(elapsed));
        delete thread;
    }
}

void XNetworkThreadCleanupManager::xdrainQueue()
{
    juce::Array<juce::Thread*> queued;
    {
        const juce::ScopedLock lock(m_lock);
        queued.swapWith(m_queue);
    }

    for (auto* thread : queued)
    {
        if (stopThreadGently(*thread, m_stopTimeoutMs))
        {
            delete thread;
            continue;
        }
        // Deleting a running thread would free what it still uses; leaving it is the lesser harm.
        XLogger::Xlog(XLOG_ERROR, "XNetworkThreadCleanupManager::XclearInstance: **** Thread did not stop, left running : "
                                      + thread->getThreadName());
    }
}
