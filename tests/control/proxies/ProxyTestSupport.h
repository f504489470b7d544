#pragma once
// Shared pieces of the proxy tests: the process's network tick driven by the test instead of
// a one-second clock, pauses that return at once, a recorder of action messages, a gate that
// holds a command until the test lets it go, and a proxy whose commands the test can watch.
#include "../../core/CapturedLog.h"
#include "foundation/XMessageThreadLock.h"
#include "JuceMessageLoop.h"
#include "TestSupport.h"

#include "network/XNetworkTimerManager.h"
#include "proxies/XBaseProxy.h"
#include "proxies/XDeviceProxy.h"
#include "proxies/XProxyClock.h"
#include "proxies/XProxyManagerSupport.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
/** The process's tick, stepped by the test; pauses of the proxies last a millisecond; the pool
    is deleted at the end (after every command on it has ended). */
class ProxyTickTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()) << "the process's tick runs on its own";
        timer = XNetworkTimerManager::XgetInstance();
        ASSERT_NE(timer, nullptr);
        XProxyClock::XsetSleepSource([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        XregisterProxyObjects();
    }
    void TearDown() override
    {
        XProxyProcessorPool::XclearInstance();
        XProxyClock::XsetSleepSource({});
    }
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            timer->XexternalTimeOut();
    }

    XNetworkTimerManager* timer = nullptr;
};

/** A design device that a test owns itself leaves its physical device before its destructors run,
    as its container has it do: the message thread relays the proxy's letters to it until then. */
struct LeaveBeforeGoing
{
    XBaseObject& object;
    ~LeaveBeforeGoing() { object.XprepareForDeletion(); }
};

/** A fixture that owns an object the message thread reaches (a proxy, a physical device) holds
    it in a MessageLocked pointer, which deletes it under the message-thread lock. */
struct DeleteUnderMessageLock
{
    template <class T>
    void operator()(T* object) const
    {
        XProxyManagerSupport::XdeleteUnderMessageLock(object);
    }
};
template <class T>
using MessageLocked = std::unique_ptr<T, DeleteUnderMessageLock>;
/** Made under the message-thread lock too: a physical device joins its proxy's listener list
    in its constructor, which the message thread walks while it delivers. */
template <class T, class... Args>
MessageLocked<T> makeMessageLocked(Args&&... args)
{
    T* made = nullptr;
    auto make = [&] { made = new T(std::forward<Args>(args)...); };
    if (!XProxyManagerSupport::XunderMessageLock(make))
        make();
    return MessageLocked<T>(made);
}

/** Signs a listener off a broadcaster while the message thread is held: a delivery that has
    found the listener among the broadcaster's but not yet called it would otherwise reach it
    once the caller has destroyed it. */
inline void removeOnMessageThread(juce::ActionBroadcaster& broadcaster, juce::ActionListener& listener)
{
    const XMessageThreadLock onMessageThread(nullptr);
    broadcaster.removeActionListener(&listener);
}

/** Collects the action messages of a broadcaster (delivered on the message thread). */
class ActionRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        messages.push_back(message.toStdString());
    }
    std::vector<std::string> received() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
    /** Waits until the marker has come, so that everything sent before it has been delivered
        (messages sent on it by worker threads may follow); answers the messages before it. */
    std::vector<std::string> untilMarker(const std::string& marker) const
    {
        EXPECT_TRUE(eventually([&] {
            const auto all = received();
            return std::find(all.begin(), all.end(), marker) != all.end();
        }));
        auto all = received();
        all.erase(std::find(all.begin(), all.end(), marker), all.end());
        return all;
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> messages;
};

/** Records what a proxy manager announces, as "added", "removed" or "updated" and the device
    name at the time of the call, and the removed proxies. */
class ProxyEventRecorder : public XProxyListener
{
public:
    void XproxyAddedHandler(XBaseProxy* p) override { xrecord("added", p); }
    void XproxyRemovedHandler(XBaseProxy* p) override { xrecord("removed", p); }
    void XproxyUpdatedHandler(XBaseProxy* p) override { xrecord("updated", p); }

    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    std::vector<XBaseProxy*> removed() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return removedProxies;
    }

    /** Runs on every call, after it was recorded (on the announcing thread). */
    std::function<void()> probe;

private:
    void xrecord(const char* what, XBaseProxy* p)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            recorded.push_back(std::string(what) + " " + dynamic_cast<XDeviceProxy*>(p)->XgetDeviceName().toStdString());
            if (std::string(what) == "removed")
                removedProxies.push_back(p);
        }
        if (probe)
            probe();
    }
    mutable std::mutex lock;
    std::vector<std::string> recorded;
    std::vector<XBaseProxy*> removedProxies;
};


/** Where a proxy of XTickHeldProxy stands: the tick's offline step held (the flag already off,
    the went-offline work not yet queued, as a slow "Go OFFLINE" line leaves it) and what its
    destructor found. */
struct OfflineStepHold
{
    /** The next change to offline waits at the gate. */
    std::atomic<bool> armed { false };
    std::atomic<bool> held { false };
    Gate gate;
    /** Set by the case when the destructor began while the step was held: the held call then
        puts the flag back and reports no change, so that the step does nothing more on the
        half-destroyed proxy and the fault shows as a failed expectation, not as a crash. */
    std::atomic<bool> abandon { false };
    std::atomic<bool> destructorBegan { false };
    std::atomic<bool> destroyedWhileHeld { false };
    std::atomic<int> commandsAtDestruction { -1 };
    /** The next change to online (a heartbeat, its countdown restarted already) waits at this
        gate before the flag goes on. */
    std::atomic<bool> onlineArmed { false };
    Gate onlineGate;
    /** The next change to offline waits at this gate before the flag is changed at all (the
        tick's offline step decided, its flag still on). */
    std::atomic<bool> beforeOfflineArmed { false };
    Gate beforeOfflineGate;
    /** Changes of the flag to offline made so far. */
    std::atomic<int> offlineChanges { 0 };
};

/** A proxy of the family whose change of the online flag to offline waits at the hold's gate,
    inside the offline step of whoever makes it (the tick, when its countdown ran out); armed
    for it, a change to online waits at the hold's online gate, and a change to offline at the
    hold's gate before the flag changes. */
template <class Family>
class XTickHeldProxy : public Family
{
public:
    XTickHeldProxy(XDeviceID* identity, OfflineStepHold& hold) : Family(identity), m_hold(hold) {}
    ~XTickHeldProxy() override
    {
        m_hold.commandsAtDestruction = this->XgetRunningCommandCount();
        m_hold.destroyedWhileHeld = m_hold.held.load();
        m_hold.destructorBegan = true;
    }

    bool XsetProxyOnlineStatus(bool online) override
    {
        if (online && m_hold.onlineArmed.exchange(false))
            m_hold.onlineGate.wait();
        if (!online && m_hold.beforeOfflineArmed.exchange(false))
            m_hold.beforeOfflineGate.wait();
        const bool changed = Family::XsetProxyOnlineStatus(online);
        if (changed && !online)
            ++m_hold.offlineChanges;
        if (!changed || online || !m_hold.armed.exchange(false))
            return changed;
        OfflineStepHold& hold = m_hold; // the proxy may be half destroyed once the gate opens
        hold.held = true;
        hold.gate.wait();
        hold.held = false;
        if (!hold.abandon)
            return true;
        this->XBaseProxy::XsetProxyOnlineStatus(true);
        return false;
    }

private:
    OfflineStepHold& m_hold;
};

/** A thread of JUCE's running one job, as a service's thread runs a delivery: a wait for the
    message-thread lock that names the calling thread ends when the thread is asked to stop,
    so that a case that would otherwise wait for ever can end. */
class JobThread : public juce::Thread
{
public:
    explicit JobThread(std::function<void()> job) : juce::Thread("TestJob"), work(std::move(job)) {}
    ~JobThread() override
    {
        signalThreadShouldExit();
        waitForThreadToExit(-1);
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void run() override
    {
        work();
        done = true;
    }
    bool finished() const { return done.load(); }

private:
    std::function<void()> work;
    std::atomic<bool> done { false };
};

/** Runs job on a thread of JUCE's that has been asked to stop, as a service's thread is while
    its service stops: it gains no message-thread lock (the wait for it is given up at once). */
inline void runOnAStoppingThread(const std::function<void()>& job)
{
    JobThread thread([&job] {
        juce::Thread::getCurrentThread()->signalThreadShouldExit();
        job();
    });
    ASSERT_TRUE(thread.startThread());
    EXPECT_TRUE(eventually([&] { return thread.finished(); }));
}

/** Serves command 1 with one argument (true) and command 2 without (false, a failing
    command); every other command goes to the base. Records what ran, where, and the hooks. */
class XWatchedProxy : public XBaseProxy
{
public:
    using XBaseProxy::XperformRemoteCommand;

    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override
    {
        if (command != XProxyCommand_SetDeviceName)
            return XBaseProxy::XperformRemoteCommand(command, a1);
        xrecord("run " + a1.toString().toStdString());
        if (gate != nullptr)
            gate->wait();
        return true;
    }
    bool XperformRemoteCommand(XProxyCommandType command) override
    {
        if (command != XProxyCommand_IdentifyDevice)
            return XBaseProxy::XperformRemoteCommand(command);
        xrecord("fail");
        return false;
    }
    void XpreppareProxyObjectForAsyncProcessing() override { xrecord("prepare"); }
    void XfinishProxyObjectForAsyncProcessing() override { xrecord("finish"); }

    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    std::vector<std::string> threadNames() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return threads;
    }

    Gate* gate = nullptr;

private:
    void xrecord(const std::string& event)
    {
        const std::lock_guard<std::mutex> guard(lock);
        recorded.push_back(event);
        auto* thread = juce::Thread::getCurrentThread();
        threads.push_back(thread != nullptr ? thread->getThreadName().toStdString() : std::string("caller"));
    }

    mutable std::mutex lock;
    std::vector<std::string> recorded;
    std::vector<std::string> threads;
};
} // namespace dravik::test
