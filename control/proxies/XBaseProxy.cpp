/*
 * Runs remote commands on a proxy, either on the caller's thread or on a pooled worker, and counts
 * those still running so that a deleter can wait for them. The XprocessRemoteCommand overloads
 * pack their arguments into one list for xprocess, and XperformRemoteCommandWithArguments unpacks
 * them again into the matching XperformRemoteCommand. A command that ends in the base versions is
 * logged as unknown and fails. The count is guarded by a mutex with a condition variable, while
 * the online flag is a separate atomic. Action broadcasts are short texts picked from a table by
 * action type.
 */
#include "proxies/XBaseProxy.h"
#include "proxies/XProxyManagerSupport.h"

#include "proxies/XProxyClock.h"
#include "proxies/XProxyProcessorPool.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <vector>

// Indexed by the action type, so the order is part of the message format: type 0 sends "a", type
// 25 "z" and type 26 "A". Inserting a text in the middle would shift the meaning of those behind
// it, and receivers must compare with case.
const juce::String XBaseProxy::C_actionText[C_actionCount] = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "z", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P"
};

namespace
{
/** Counts a command running on the caller's thread for as long as it runs. */
class RunningCommand
{
public:
    // The destructor lowers the count on each way out, an exception included. Copying is deleted
    // because a copy would count the same command down twice.
    explicit RunningCommand(XBaseProxy& proxy) : m_proxy(proxy) { m_proxy.XremoteCommandStarted(); }
    ~RunningCommand() { m_proxy.XremoteCommandEnded(); }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

private:
    XBaseProxy& m_proxy;
};
} // namespace

// Only reports and does not wait. When this destructor runs, the derived part of the proxy is
// already destroyed, so waiting here would come too late for a command that uses it.
XBaseProxy::~XBaseProxy()
{
    // Whoever deletes a proxy waits for its commands first (XwaitForRunningCommands); a
    // worker still on it now would touch freed memory.
    if (const int running = XgetRunningCommandCount(); running > 0)
        XLogger::Xlog(XLOG_ERROR, "XBaseProxy->~XBaseProxy: Proxy deleted while " + juce::String(running)
                                      + " command(s) still run on it!");
}

std::uint64_t XBaseProxy::xnextInstanceNumber()
{
    // The static is initialised once even with several threads, and the atomic increment gives
    // each caller its own number. The first is 1, so 0 is free to mean no instance.
    static std::atomic<std::uint64_t> last { 0 };
    return ++last;
}

void XBaseProxy::XobjectInitialize()
{
    // Set directly, without going through XsetProxyOnlineStatus, as there is no change to report
    // to a caller here.
    m_online = false;
    XBaseObject::XobjectInitialize();
}

void XBaseProxy::XobjectClone(XBaseObject*, bool)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseProxy::XobjectClone: Does NOT support object clone for Proxy!");
}

// ---- Commands ---------------------------------------------------------------------------------

bool XBaseProxy::xprocess(XProxyProcessingMode mode, XProxyCommandType command,
                          std::initializer_list<juce::var> arguments)
{
    // Copies: the caller's values may change or go while the command runs elsewhere.
    const std::vector<juce::var> copies(arguments);
    const int count = static_cast<int>(copies.size());

    if (mode == XProxyProcessingMode_Sync)
    {
        // Needs its name: an unnamed temporary would end at the semicolon, before the command
        // runs. As it stands, the count drops only after the command's result is known.
        const RunningCommand running(*this);
        return XperformRemoteCommandWithArguments(command, copies.data(), count);
    }

    // Checked before a worker is fetched, so an invalid mode leaves the pool and the count alone.
    if (mode != XProxyProcessingMode_Async)
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseProxy->XprocessRemoteCommand: Invalid proxy command mode! command operation aborted!");
        return false;
    }

    XProxyProcessor* worker = XProxyProcessorPool::XgetInstance()->XgetProcessor();
    if (worker == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XBaseProxy->XprocessRemoteCommand: Cannot create processor. command operation aborted!");
        return false;
    }

    // Counted before the thread starts, so that no deleter can slip in between.
    XremoteCommandStarted();
    // Set before the thread starts, as the worker would otherwise run without a command. The array
    // behind the pointer belongs to this call and is gone once it returns.
    worker->XsetProcessorParam(this, command, copies.data(), count);
    if (!worker->startThread())
    {
        // The worker goes back to the pool unused at the next tick.
        worker->XsetProcessorParam(nullptr, command, nullptr, 0);
        // The start is undone step by step: the worker lets go of the proxy first, and the proxy's
        // count drops last, since a waiting deleter may free the proxy from then on.
        worker->XclearRunning();
        // Balances the XremoteCommandStarted above. Without it, XwaitForRunningCommands with no
        // time limit would never return.
        XremoteCommandEnded();
        XLogger::Xlog(XLOG_ERROR, "XBaseProxy->XprocessRemoteCommand: Cannot create processor. command operation aborted!");
        return false;
    }
    // True says only that the worker has started; the command's own result does not come back this
    // way, unlike in Sync mode. The raised count is left standing for the running command.
    return true;
}

bool XBaseProxy::XperformRemoteCommandWithArguments(XProxyCommandType command, const juce::var* a, int count)
{
    // Turns the run-time count into a choice of overload. With count 2 it reads a[0] and a[1] and
    // calls the two-argument form; with count 0 the pointer is not read, so it may be null. A
    // count above 8 returns false without a log line.
    switch (count)
    {
        case 0: return XperformRemoteCommand(command);
        case 1: return XperformRemoteCommand(command, a[0]);
        case 2: return XperformRemoteCommand(command, a[0], a[1]);
        case 3: return XperformRemoteCommand(command, a[0], a[1], a[2]);
        case 4: return XperformRemoteCommand(command, a[0], a[1], a[2], a[3]);
        case 5: return XperformRemoteCommand(command, a[0], a[1], a[2], a[3], a[4]);
        case 6: return XperformRemoteCommand(command, a[0], a[1], a[2], a[3], a[4], a[5]);
        case 7: return XperformRemoteCommand(command, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        case 8: return XperformRemoteCommand(command, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        default: return false;
    }
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command)
{
    // The empty list gives count 0, which selects the form without arguments.
    return xprocess(mode, command, {});
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1)
{
    return xprocess(mode, command, { a1 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2)
{
    return xprocess(mode, command, { a1, a2 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3)
{
    return xprocess(mode, command, { a1, a2, a3 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4)
{
    return xprocess(mode, command, { a1, a2, a3, a4 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5)
{
    return xprocess(mode, command, { a1, a2, a3, a4, a5 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6)
{
    return xprocess(mode, command, { a1, a2, a3, a4, a5, a6 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6, const juce::var& a7)
{
    return xprocess(mode, command, { a1, a2, a3, a4, a5, a6, a7 });
}

bool XBaseProxy::XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6, const juce::var& a7,
                                       const juce::var& a8)
{
    // Eight arguments are the most a command can have. A ninth needs a new overload here, a case
    // in XperformRemoteCommandWithArguments and a base version that reports it.
    return xprocess(mode, command, { a1, a2, a3, a4, a5, a6, a7, a8 });
}

bool XBaseProxy::xunknownCommand(XProxyCommandType command, int count)
{
    // Logs the argument count beside the command number, because the same command may be known
    // with a different number of arguments.
    XLogger::Xlog(XLOG_ERROR, "XBaseProxy->XperformRemoteCommand: unknown command with " + juce::String(count)
                                  + " argument :" + juce::String(static_cast<int>(command)));
    return false;
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command)
{
    // The number passed on serves the log text alone; it must match the parameters of the overload
    // it stands in.
    return xunknownCommand(command, 0);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&)
{
    return xunknownCommand(command, 1);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&)
{
    return xunknownCommand(command, 2);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&)
{
    return xunknownCommand(command, 3);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&)
{
    return xunknownCommand(command, 4);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&, const juce::var&)
{
    return xunknownCommand(command, 5);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&, const juce::var&, const juce::var&)
{
    return xunknownCommand(command, 6);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&, const juce::var&, const juce::var&,
                                       const juce::var&)
{
    return xunknownCommand(command, 7);
}

bool XBaseProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&, const juce::var&, const juce::var&,
                                       const juce::var&, const juce::var&)
{
    return xunknownCommand(command, 8);
}

// ---- Running commands -------------------------------------------------------------------------

int XBaseProxy::XgetRunningCommandCount() const
{
    // A snapshot that may be out of date as soon as the lock is released. Before deleting, use
    // XwaitForRunningCommands instead.
    const std::lock_guard<std::mutex> guard(m_commandLock);
    return m_runningCommands;
}

bool XBaseProxy::XwaitForRunningCommands(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_commandLock);
    // Tested under the lock before the first wait and after each wake-up, so an idle proxy returns
    // at once and a stray wake-up does not end the wait.
    const auto idle = [this] { return m_runningCommands == 0; };
    // A negative time means no limit. A command must not wait like this on its own proxy: its own
    // count keeps the number above 0, so it would never wake.
    if (timeoutMs < 0)
    {
        m_commandsEnded.wait(lock, idle);
        return true;
    }
    // Gives the state of the count at the end: with 500, false means a command was still running
    // after half a second. With 0 it is in effect a single check. True does not keep new commands
    // from starting afterwards.
    return m_commandsEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

bool XBaseProxy::xpauseBeforeRetry(int milliseconds) const
{
    return XProxyClock::XpauseMs(milliseconds, m_removing);
}

void XBaseProxy::XdeleteOnMessageThreadTerms(XBaseProxy* proxy)
{
    // Does not wait for running commands here; that has to be done before this call.
    XProxyManagerSupport::XdeleteUnderMessageLock(proxy);
}

void XBaseProxy::XremoteCommandStarted()
{
    // Each start needs exactly one XremoteCommandEnded. RunningCommand pairs them for Sync mode,
    // and xprocess makes the call itself for Async mode.
    const std::lock_guard<std::mutex> guard(m_commandLock);
    ++m_runningCommands;
}

void XBaseProxy::XremoteCommandEnded()
{
    // Notified under the lock: the waiter cannot return (and free the proxy) before this
    // thread has let go of it.
    const std::lock_guard<std::mutex> guard(m_commandLock);
    --m_runningCommands;
    // Sent after each command, not just the last. When the count goes from 2 to 1, the waiters
    // wake, find it above 0 and sleep again. All are notified, as several threads may be waiting.
    m_commandsEnded.notify_all();
}

// ---- Online status and broadcasts ---------------------------------------------------------------

bool XBaseProxy::XsetProxyOnlineStatus(bool online)
{
    // The flag is swapped only if it still holds the opposite value, so true means this call made
    // the change. Going online from offline returns true, and a second call with true returns
    // false. If two threads report the same change at once, just one gets true and can act on it.
    bool expected = !online;
    return m_online.compare_exchange_strong(expected, online, std::memory_order_acq_rel);
}

bool XBaseProxy::xisKnownAction(XProxyActionType type)
{
    // Keeps the table index in range; a negative type is refused as well.
    if (type >= 0 && type < C_actionCount)
        return true;
    XLogger::Xlog(XLOG_ERROR, "XBaseProxy->XsendActionMessage: Invalid action type :" + juce::String(static_cast<int>(type)));
    return false;
}

void XBaseProxy::XsendActionMessage(XProxyActionType type)
{
    // An unknown type is logged and dropped, and the caller is not told.
    if (xisKnownAction(type))
        sendActionMessage(C_actionText[type]);
}

void XBaseProxy::XsendActionMessage(XProxyActionType type, int number)
{
    // The action's text and the number travel as one string, so receivers have to take them apart
    // again.
    if (xisKnownAction(type))
        sendActionMessage(XUtility::XconstructActionEventString(C_actionText[type], number));
}
