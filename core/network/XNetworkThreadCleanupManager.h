#pragma once
// Stops and deletes network threads that have finished their work (dropped connection
// processors, closed client connections) on a thread of its own, oldest first, so that the
// thread that drops a connection never waits for it to end.
//
// A thread is asked to exit and waited for; it is never killed, since it may hold a lock
// (a socket's, a listener's) that would then stay held for good. One that has not ended
// within the stop time is logged and put back at the end of the queue; it is deleted once
// it has ended.
#include <juce_core/juce_core.h>

class XNetworkThreadCleanupManager : public juce::Thread
{
public:
    /** The process's instance, created and started on first use (again after a clear). */
    static XNetworkThreadCleanupManager* XgetInstance();
    /** Stops the clean-up thread, then stops and deletes every queued thread. */
    static void XclearInstance();

    /** A clean-up thread of its own with the given stop time per thread (10000 ms for the
        process's instance); started at once. */
    explicit XNetworkThreadCleanupManager(int stopTimeoutMs = C_stopTimeoutMs);
    ~XNetworkThreadCleanupManager() override;

    /** Takes ownership of the thread (which may still run), queues it and wakes the
        clean-up thread. A null pointer is ignored. */
    void XaddThreadToCleanup(juce::Thread* thread);

    /** Threads queued and not yet deleted. */
    int XgetNumberOfQueuedThreads() const;

    void run() override;

    static constexpr int C_stopTimeoutMs = 10000;
    /** Stopping a thread for longer than this is logged. */
    static constexpr int C_slowStopMs = 200;

private:
    /** Stops every queued thread and deletes those that ended. */
    void xdrainQueue();

    juce::CriticalSection m_lock;
    juce::Array<juce::Thread*> m_queue;
    const int m_stopTimeoutMs;

    static XNetworkThreadCleanupManager* C_Singleton;

    JUCE_DECLARE_NON_COPYABLE(XNetworkThreadCleanupManager)
};
