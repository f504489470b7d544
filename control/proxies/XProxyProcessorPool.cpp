/*
 * Runs proxy commands on recycled threads. A caller takes a worker from XgetProcessor, loads it
 * with XsetProcessorParam and starts its thread; run then calls the proxy and clears the running
 * flag. That flag is how the worker's thread tells the pool it is done: the next XtimerCallback
 * sees it cleared and moves the worker from the busy list to the idle one, where it is reused or
 * times out. The pool's lock guards both lists, while commands run without it.
 */
#include "proxies/XProxyProcessorPool.h"

#include "proxies/XProxyClock.h"

#include "foundation/XLogger.h"
#include "network/XNetworkTimerManager.h"

#include <mutex>

std::atomic<XProxyProcessorPool*> XProxyProcessorPool::C_Singleton { nullptr };

namespace
{
// Built on first call, so the lock is ready however early the pool is asked for.
std::mutex& createLock()
{
    static std::mutex lock;
    return lock;
}

// JUCE's stopThread asks the thread to exit, waits this long and then ends it by force.
constexpr int C_stopTimeoutMs = 10000;

std::mutex& workerSourceLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference, so callers hold workerSourceLock for as long as they use it.
XProxyProcessorPool::WorkerSource& workerSource()
{
    static XProxyProcessorPool::WorkerSource source;
    return source;
}

// Copies the function under its lock but calls it after letting go, so a source may itself call
// XsetWorkerSource without deadlock. XgetProcessor calls this with the pool lock held, so the
// source runs under that one. The nothrow form turns a failed allocation into null.
XProxyProcessor* makeWorker()
{
    XProxyProcessorPool::WorkerSource source;
    {
        const std::lock_guard<std::mutex> guard(workerSourceLock());
        source = workerSource();
    }
    return source ? source() : new (std::nothrow) XProxyProcessor();
}

// The callers hold the pool lock. Clearing comes last, so that no list keeps pointers to deleted
// workers.
void stopAndDelete(juce::Array<XProxyProcessor*>& workers)
{
    for (auto* worker : workers)
    {
        worker->stopThread(C_stopTimeoutMs);
        delete worker;
    }
    workers.clear();
}
} // namespace

// ---- Worker -------------------------------------------------------------------------------------

XProxyProcessor::XProxyProcessor() : juce::Thread("Proxy_Processor") {}

// The thread has to end here, while m_arguments still exists: the base class destructor runs only
// after the members are gone.
XProxyProcessor::~XProxyProcessor()
{
    stopThread(C_stopTimeoutMs);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command)
{
    XsetProcessorParam(proxy, command, nullptr, 0);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1)
{
    XsetProcessorParam(proxy, command, &a1, 1);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2)
{
    const juce::var a[] = { a1, a2 };
    XsetProcessorParam(proxy, command, a, 2);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3)
{
    const juce::var a[] = { a1, a2, a3 };
    XsetProcessorParam(proxy, command, a, 3);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3, juce::var a4)
{
    const juce::var a[] = { a1, a2, a3, a4 };
    XsetProcessorParam(proxy, command, a, 4);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3, juce::var a4, juce::var a5)
{
    const juce::var a[] = { a1, a2, a3, a4, a5 };
    XsetProcessorParam(proxy, command, a, 5);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3, juce::var a4, juce::var a5, juce::var a6)
{
    const juce::var a[] = { a1, a2, a3, a4, a5, a6 };
    XsetProcessorParam(proxy, command, a, 6);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3, juce::var a4, juce::var a5, juce::var a6, juce::var a7)
{
    const juce::var a[] = { a1, a2, a3, a4, a5, a6, a7 };
    XsetProcessorParam(proxy, command, a, 7);
}

void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2,
                                         juce::var a3, juce::var a4, juce::var a5, juce::var a6, juce::var a7,
                                         juce::var a8)
{
    const juce::var a[] = { a1, a2, a3, a4, a5, a6, a7, a8 };
    XsetProcessorParam(proxy, command, a, 8);
}

// The other overloads all end up here. The count is stored unclamped while the copy stops at the
// last slot: with a count of 10, eight arguments are copied and 10 is kept, which makes run refuse
// the command.
void XProxyProcessor::XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, const juce::var* arguments,
                                         int count)
{
    m_proxy = proxy;
    m_command = command;
    m_argumentCount = count;
    if (arguments == nullptr)
        return;
    for (int i = 0; i < juce::jmin(count, static_cast<int>(XBaseProxy::C_maxCommandArguments)); ++i)
        m_arguments[i] = arguments[i];
}

// With 30000 set and 1000 taken off per tick, the 30th call reaches 0 and answers true.
bool XProxyProcessor::XcheckIdleTimeout(int ms)
{
    m_idleCountdown -= ms;
    return m_idleCountdown <= 0;
}

void XProxyProcessor::run()
{
    // The pool has set this already; it matters for a worker started without the pool.
    m_running = true;

    if (m_proxy != nullptr)
    {
        XBaseProxy* proxy = m_proxy;
        proxy->XpreppareProxyObjectForAsyncProcessing();
        // A refused count skips only the command itself. The finishing call and
        // XremoteCommandEnded still follow, so a proxy counted as in use is let go of either way.
        if (m_argumentCount < 0 || m_argumentCount > XBaseProxy::C_maxCommandArguments)
            XLogger::Xlog(XLOG_ERROR, "XProxyProcessor->run: Invalid number of argument :" + juce::String(m_argumentCount)
                                          + " Operation Skipped");
        else
            proxy->XperformRemoteCommandWithArguments(m_command, m_arguments, m_argumentCount);
        proxy->XfinishProxyObjectForAsyncProcessing();
        // The proxy may be deleted from here on; the worker never calls it again.
        proxy->XremoteCommandEnded();
    }

    // Has to stay the last step: from here on the tick may make this worker idle and another
    // caller may load it with new parameters.
    m_running = false;
}

// ---- Pool ---------------------------------------------------------------------------------------

XProxyProcessorPool* XProxyProcessorPool::XgetInstance()
{
    // The usual path takes no lock. Threads that find null meet at the lock below, where the
    // second check lets only the first of them make the pool.
    if (auto* pool = C_Singleton.load(std::memory_order_acquire))
        return pool;
    const std::lock_guard<std::mutex> guard(createLock());
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XProxyProcessorPool(XNetworkTimerManager::XgetInstance(), true);
    return C_Singleton;
}

void XProxyProcessorPool::XclearInstance()
{
    // The pool stays the instance while it waits for its commands: a command that queues
    // another one meanwhile finds it (and its worker is waited for too).
    XProxyProcessorPool* pool = nullptr;
    {
        const std::lock_guard<std::mutex> guard(createLock());
        pool = C_Singleton.load();
    }
    if (pool == nullptr)
        return;
    delete pool;
    const std::lock_guard<std::mutex> guard(createLock());
    C_Singleton = nullptr;
}

XProxyProcessorPool::XProxyProcessorPool(XNetworkTimerManager* timer, bool processTimer)
    : m_timer(timer), m_processTimer(processTimer)
{
    if (m_timer != nullptr)
        m_timer->XaddTimerListener(this);
}

XProxyProcessorPool::~XProxyProcessorPool()
{
    // The process's timer is only compared by address before use, since it may be gone. A timer
    // given by an owner gets no such test and so has to outlive the pool.
    if (m_timer != nullptr && (!m_processTimer || XNetworkTimerManager::XgetInstance() == m_timer))
        m_timer->XremoveTimerListener(this);

    // No longer a listener, the pool ticks itself here. Each round deletes the idle workers, ends
    // if none is busy, and otherwise sleeps and lets XtimerCallback move finished ones to the idle
    // list for the next round. There is no time limit, so a command that does not return holds up
    // the destructor.
    for (;;)
    {
        {
            const juce::ScopedLock lock(m_lock);
            stopAndDelete(m_idle);
            if (m_busy.isEmpty())
                break;
        }
        // Not under the pool lock: a running command may still ask the pool for a worker.
        XProxyClock::XsleepMs(C_tickMs);
        XtimerCallback();
    }

    const juce::ScopedLock lock(m_lock);
    stopAndDelete(m_idle);
    stopAndDelete(m_busy);
}

// The wait for a recycled thread comes after the lock is released, so it does not hold up other
// callers or the tick.
XProxyProcessor* XProxyProcessorPool::XgetProcessor()
{
    XProxyProcessor* worker = nullptr;
    bool recycled = false;
    {
        const juce::ScopedLock lock(m_lock);
        if (m_idle.isEmpty())
        {
            worker = makeWorker();
            if (worker == nullptr)
                return nullptr;
        }
        else
        {
            worker = m_idle.removeAndReturn(0);
            recycled = true;
        }
        // Set before the worker is listed as busy: with the flag still clear, a tick could take it
        // for finished before the caller starts its thread. A caller that fails to start it has to
        // call XclearRunning, or it stays busy for good.
        worker->XsetRunning();
        worker->XsetupIdleCount(C_idleTimeoutMs);
        m_busy.add(worker);
    }

    // Its last command cleared the running flag just before its thread returned: a thread
    // that has not quite ended could not be started again.
    if (recycled)
        worker->waitForThreadToExit(-1);
    return worker;
}

// Affects workers made from now on; existing ones stay in use.
void XProxyProcessorPool::XsetWorkerSource(WorkerSource source)
{
    const std::lock_guard<std::mutex> guard(workerSourceLock());
    workerSource() = std::move(source);
}

void XProxyProcessorPool::XtimerCallback()
{
    const juce::ScopedLock lock(m_lock);

    // Finished workers are picked out first but made idle last, so the tick that retires a worker
    // takes nothing off its idle time.
    juce::Array<XProxyProcessor*> finished;
    for (auto* worker : m_busy)
        if (!worker->XisRunning())
            finished.add(worker);

    // Collected separately because removing from m_idle inside the loop over it would upset the
    // iteration.
    juce::Array<XProxyProcessor*> expired;
    for (auto* worker : m_idle)
        if (worker->XcheckIdleTimeout(C_tickMs))
            expired.add(worker);

    for (auto* worker : expired)
    {
        m_idle.removeFirstMatchingValue(worker);
        worker->stopThread(C_stopTimeoutMs);
        delete worker;
    }

    for (auto* worker : finished)
    {
        // Refills the countdown and appends at the end, which keeps the list oldest first for
        // XgetProcessor.
        worker->XsetupIdleCount(C_idleTimeoutMs);
        m_idle.add(worker);
        m_busy.removeFirstMatchingValue(worker);
    }
}

// A worker whose command has ended still counts as busy until the next tick.
int XProxyProcessorPool::XgetNumberOfBusyProcessors() const
{
    const juce::ScopedLock lock(m_lock);
    return m_busy.size();
}

int XProxyProcessorPool::XgetNumberOfIdleProcessors() const
{
    const juce::ScopedLock lock(m_lock);
    return m_idle.size();
}

// The pointer is compared but not followed, so asking about a deleted worker is allowed. Index 0
// is the one XgetProcessor hands out next.
int XProxyProcessorPool::XgetIdleIndex(const XProxyProcessor* processor) const
{
    const juce::ScopedLock lock(m_lock);
    return m_idle.indexOf(const_cast<XProxyProcessor*>(processor));
}
