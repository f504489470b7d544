#pragma once
// The workers that run proxy commands asynchronously: each command gets a thread of its own
// at once (the pool has no upper bound), and finished workers are kept for the next commands
// instead of making a thread per command. A finished worker goes back to the pool at the next
// network tick and is deleted after 30 ticks without use.
#include "proxies/XBaseProxy.h"

#include "network/XNetworkTimerListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class XNetworkTimerManager;

/** One worker: runs one command on one proxy, then its thread ends. */
class XProxyProcessor : public juce::Thread
{
public:
    XProxyProcessor();
    ~XProxyProcessor() override;

    /** Stores the proxy (not owned; null runs nothing), the command and up to eight arguments
        in the first slots; the slots beyond them keep what they held. The arguments stay in
        the worker until it is given new ones or deleted. */
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3,
                            juce::var a4);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3,
                            juce::var a4, juce::var a5);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3,
                            juce::var a4, juce::var a5, juce::var a6);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3,
                            juce::var a4, juce::var a5, juce::var a6, juce::var a7);
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, juce::var a1, juce::var a2, juce::var a3,
                            juce::var a4, juce::var a5, juce::var a6, juce::var a7, juce::var a8);
    /** The same with count arguments from an array (a count above eight is stored as it is,
        its command skipped with a line when it runs). */
    void XsetProcessorParam(XBaseProxy* proxy, XProxyCommandType command, const juce::var* arguments, int count);

    void XsetupIdleCount(int ms) { m_idleCountdown = ms; }
    /** Counts ms off the idle time; true once it is used up. */
    bool XcheckIdleTimeout(int ms);
    void XsetRunning() { m_running = true; }
    /** For a worker whose thread could not be started. */
    void XclearRunning() { m_running = false; }
    bool XisRunning() const { return m_running; }

    void run() override;

private:
    XBaseProxy* m_proxy = nullptr;
    XProxyCommandType m_command = XProxyCommand_ResetDevice;
    int m_argumentCount = 0;
    juce::var m_arguments[XBaseProxy::C_maxCommandArguments];
    int m_idleCountdown = -1;
    std::atomic<bool> m_running { false };

    JUCE_DECLARE_NON_COPYABLE(XProxyProcessor)
};

class XProxyProcessorPool : public XNetworkTimerListener
{
public:
    /** How long a finished worker is kept without use. */
    static constexpr int C_idleTimeoutMs = 30000;
    /** The time one network tick stands for. */
    static constexpr int C_tickMs = 1000;

    /** The process's pool, made on first use (also when the first uses come from several
        threads at once) and registered with the process's network tick. */
    static XProxyProcessorPool* XgetInstance();
    /** Deletes the process's pool once every command on it has ended; a later XgetInstance
        makes a new one. */
    static void XclearInstance();

    /** A pool of its own, ticked by the given timer (none: the owner calls XtimerCallback). */
    explicit XProxyProcessorPool(XNetworkTimerManager* timer) : XProxyProcessorPool(timer, false) {}
    /** Waits for every running command (polling once per tick, XProxyClock's sleep), then
        stops and deletes every worker. */
    ~XProxyProcessorPool() override;

    /** A worker ready for XsetProcessorParam and startThread: the oldest idle one, or a new
        one. Null only when no worker could be made. The caller keeps no pointer to it. */
    XProxyProcessor* XgetProcessor();

    /** Makes a new worker, null when none can be made. */
    using WorkerSource = std::function<XProxyProcessor*()>;
    /** Installs the maker of new workers for every pool of the process, so that a test can
        have a pool that cannot make one; an empty function restores the real one. */
    static void XsetWorkerSource(WorkerSource source);

    /** One tick: finished workers become idle, idle ones that timed out are deleted. */
    void XtimerCallback() override;

    int XgetNumberOfBusyProcessors() const;
    int XgetNumberOfIdleProcessors() const;
    /** Whether the worker is one of the pool's idle workers, and where (-1: not idle). */
    int XgetIdleIndex(const XProxyProcessor* processor) const;

private:
    XProxyProcessorPool(XNetworkTimerManager* timer, bool processTimer);

    XNetworkTimerManager* m_timer;
    // The process's tick may have been shut down before the pool: then it is not told.
    const bool m_processTimer;
    juce::CriticalSection m_lock;
    juce::Array<XProxyProcessor*> m_busy;
    juce::Array<XProxyProcessor*> m_idle; // oldest first

    static std::atomic<XProxyProcessorPool*> C_Singleton;

    JUCE_DECLARE_NON_COPYABLE(XProxyProcessorPool)
};
