// The network tick and the message-thread lock, taken in both orders by the proxies: the tick's
// parameter-proxy clean-up waits for the message thread, and a device proxy deleted under the
// message-thread lock leaves the tick. Neither may wait for the other for good. Each case that
// could hang ends by itself: the tick runs on a thread of JUCE's whose wait for the
// message-thread lock ends when the thread is asked to stop.
#include "DSPProxyTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "identity/XDravikDeviceID.h"

using namespace dravik::test;

namespace
{
XDeviceProxy* onceOnlineDeviceProxy(std::uint64_t id)
{
    auto* record = new XDravikDeviceID();
    record->XsetDeviceID(id);
    record->XsetDeviceName("Foyer");
    auto* proxy = new XDeviceProxy(record);
    proxy->XobjectInitialize();
    // Online once, then offline: it joined the tick and leaves it again when it goes.
    proxy->XsetDeviceOnlineStatus(true);
    proxy->XsetDeviceOnlineStatus(false);
    return proxy;
}

/** Tells, on the first tick that reaches it, that the tick is under way. */
class TickEntered : public XNetworkTimerListener
{
public:
    void XtimerCallback() override
    {
        const std::lock_guard<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        return eventually(changed, guard, [this] { return entered; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
};

class ProxyTickLock : public DSPRegistryTest
{
protected:
    /** A parameter proxy that nobody references any more: the next tick deletes it, under the
        message-thread lock. */
    std::unique_ptr<XDSPGenericParameterID> unreferencedParameterProxy()
    {
        auto key = genericKey(0x0A000021, 7);
        XDSPProxy* proxy = manager->XgetDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), key.get());
        EXPECT_NE(proxy, nullptr);
        proxy->XaddReference();
        proxy->XremoveReference();
        EXPECT_TRUE(XDSPProxy::C_needDSPProxyCleanup.load());
        return key;
    }
};
} // namespace

TEST_F(ProxyTickLock, ATickDeletingAParameterProxyAndADeviceProxyDeletedUnderTheMessageLockBothEnd)
{
    const auto key = unreferencedParameterProxy();
    XDeviceProxy* device = onceOnlineDeviceProxy(0x020000000051ULL);
    TickEntered entered;
    timer->XaddTimerListener(&entered); // called before the registry's clean-up

    // Another thread deletes the device proxy holding the message-thread lock, as a family
    // manager does, once the tick has begun; the tick's clean-up meanwhile waits for that lock.
    std::atomic<bool> holding { false };
    JobThread deleter([&] {
        const XMessageThreadLock lock(juce::Thread::getCurrentThread());
        if (!lock.XlockWasGained())
            return;
        holding = true;
        if (entered.wait())
            delete device;
    });
    deleter.startThread();
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    JobThread ticking([&] { tick(); });
    ticking.startThread();

    const bool bothEnded = eventually([&] { return ticking.finished() && deleter.finished(); });
    if (!bothEnded)
    {
        // Asked to stop, the tick's wait for the message-thread lock ends (the clean-up then
        // deletes without it), and with the tick the deleter.
        ticking.signalThreadShouldExit();
        EXPECT_TRUE(eventually([&] { return ticking.finished() && deleter.finished(); }));
    }
    EXPECT_TRUE(bothEnded) << "the tick and the deleter wait for each other";
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), key.get()), nullptr);
    timer->XremoveTimerListener(&entered);
    EXPECT_EQ(timer->XgetNumberOfListeners(), 1); // the registry alone
}

TEST_F(ProxyTickLock, AHeartbeatBringsADeviceProxyOnlineWhileTheTickWaitsForTheMessageThread)
{
    unreferencedParameterProxy();
    XDeviceProxy* device = onceOnlineDeviceProxy(0x020000000052ULL);
    TickEntered entered;
    timer->XaddTimerListener(&entered);

    // The message thread is busy (held here) while the tick waits for it in the clean-up.
    Gate busy;
    std::atomic<bool> holding { false };
    JobThread messageThreadWork([&] {
        const XMessageThreadLock lock(juce::Thread::getCurrentThread());
        if (!lock.XlockWasGained())
            return;
        holding = true;
        busy.wait();
    });
    messageThreadWork.startThread();
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    JobThread ticking([&] { tick(); });
    ticking.startThread();
    ASSERT_TRUE(entered.wait());

    std::atomic<bool> online { false };
    std::thread heartbeat([&] {
        device->XsetDeviceOnlineStatus(true); // joins the tick
        online = true;
    });
    const bool cameOnline = eventually([&] { return online.load(); });
    busy.release();
    EXPECT_TRUE(eventually([&] { return ticking.finished() && messageThreadWork.finished(); }));
    heartbeat.join();
    EXPECT_TRUE(cameOnline) << "the heartbeat waited for the tick";
    EXPECT_EQ(timer->XgetNumberOfListeners(), 3);

    timer->XremoveTimerListener(&entered);
    XProxyManagerSupport::XdeleteUnderMessageLock(device);
}

TEST_F(ProxyTickLock, AStopFromTheMessageThreadEndsACleanUpThatWaitsForIt)
{
    // The engine stops the registry on its message thread; the tick's clean-up may be waiting
    // for that thread at that moment, and leaving the tick waits for the clean-up.
    const auto key = unreferencedParameterProxy();
    const auto deviceID = static_cast<long long>(key->XgetDevicePhysicalID());

    std::atomic<bool> holding { false };
    std::atomic<bool> stopped { false };
    JobThread stopper([&] {
        const XMessageThreadLock lock(juce::Thread::getCurrentThread());
        if (!lock.XlockWasGained())
            return;
        holding = true;
        // The clean-up has taken the proxy out of the map: it goes on to delete it under the
        // message-thread lock, which this thread holds.
        if (!eventually([&] { return manager->XgetExistingDSPProxyObject(deviceID, key.get()) == nullptr; }))
            return;
        manager->XstopService();
        stopped = true;
    });
    stopper.startThread();
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    JobThread ticking([&] { tick(); });
    ticking.startThread();

    const bool bothEnded = eventually([&] { return ticking.finished() && stopper.finished(); });
    if (!bothEnded)
    {
        ticking.signalThreadShouldExit();
        EXPECT_TRUE(eventually([&] { return ticking.finished() && stopper.finished(); }));
    }
    EXPECT_TRUE(bothEnded) << "the stop and the tick's clean-up wait for each other";
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0); // the registry left the tick
}
